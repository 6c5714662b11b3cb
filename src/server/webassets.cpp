// The static files of the web view, compiled into the program: no files to
// install beside it, nothing to build in a browser's tool chain.
#include "server/webcontent.h"

namespace silotherm::web {

// The script only starts when the body carries data-generation and the address has no poll=
// parameter. It checks every 10 seconds, sends a 401 to /login and ignores network errors. It
// compares the generation as text, since dataset values are strings. The static string is built on
// the first call and shared afterwards.
const std::string& ScriptFile() {
    // A page follows the polls by itself: it asks for the snapshot's
    // generation now and then and reloads when a poll has ended. A page of
    // the poll history stays as it is.
    static const std::string text = R"JS('use strict';
(function () {
  var shown = document.body && document.body.dataset.generation;
  if (!shown || /[?&]poll=/.test(location.search)) return;
  function check() {
    fetch('/api/state', {credentials: 'same-origin', cache: 'no-store'}).then(function (r) {
      if (r.status === 401) { location.href = '/login'; return null; }
      return r.ok ? r.json() : null;
    }).then(function (state) {
      if (state && String(state.generation) !== shown) location.reload();
    }).catch(function () {});
  }
  setInterval(check, 10000);
})();
)JS";
    return text;
}

// The grid's column count comes from a --cols custom property that the page must set on the grid.
// Below 480 px the columns stretch to fill the width and buildings stack one under another.
const std::string& StyleFile() {
    static const std::string text = R"CSS(* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.35 "DejaVu Sans", Arial, sans-serif; color: #111; background: #f4f4f0; }
header { display: flex; flex-wrap: wrap; justify-content: space-between; align-items: center;
  gap: 6px; padding: 6px 10px; background: #264b6e; color: #fff; }
header a { color: #fff; margin-right: 14px; text-decoration: none; font-weight: bold; }
header form { margin: 0; }
main { padding: 8px 10px; }
h1 { font-size: 20px; margin: 6px 0; }
h2 { font-size: 16px; margin: 10px 0 4px; }
.poll { margin: 2px 0; }
.level { margin: 2px 0 8px; font-weight: bold; }
.level0 { color: #17701d; } .level1 { color: #9a6a00; } .level2 { color: #b00000; }
.building { display: inline-block; vertical-align: top; margin: 0 14px 10px 0; max-width: 100%; overflow-x: auto; }
.grid { display: grid; grid-template-columns: repeat(var(--cols), minmax(46px, 58px)); gap: 3px; }
.cell { display: flex; flex-direction: column; border: 1px solid #888; background: #fff; min-height: 40px;
  text-decoration: none; color: #000; }
.cell.empty { border-color: transparent; background: transparent; }
.cell .name { font-size: 11px; text-align: center; background: #e6e6e6; white-space: nowrap; overflow: hidden; }
.band { font-size: 11px; text-align: center; min-height: 14px; color: #000; border-top: 1px solid #fff8; }
table.sensors { border-collapse: collapse; margin: 8px 0; }
table.sensors td, table.sensors th { border: 1px solid #999; padding: 2px 8px; text-align: left; }
.swatch { display: inline-block; width: 10px; height: 10px; margin-right: 4px; }
svg.graph { width: 100%; max-width: 900px; height: auto; background: #fff; border: 1px solid #999; }
svg .plot { fill: #fff; stroke: #666; } svg .tick { stroke: #ddd; }
svg .line { fill: none; stroke-width: 1.5; }
svg text { font-size: 11px; fill: #333; } svg .ylab { text-anchor: end; } svg .xlab { text-anchor: middle; }
svg .xlab.first { text-anchor: start; } svg .xlab.last { text-anchor: end; }
ul.alarms li.entry { list-style: none; margin-left: 14px; }
details { margin: 4px 0; } details a { display: inline-block; margin: 2px 8px 2px 0; }
main.login { max-width: 320px; margin: 40px auto; }
main.login label { display: block; margin: 8px 0; } main.login input { width: 100%; padding: 6px; }
.error { color: #b00000; }
@media (max-width: 480px) { .grid { grid-template-columns: repeat(var(--cols), minmax(40px, 1fr)); }
  .building { display: block; margin-right: 0; } }
)CSS";
    // Returns a reference to the function-local static, which stays valid for the program's life.
    return text;
}

}  // namespace silotherm::web
