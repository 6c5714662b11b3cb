// The main window's stored properties (section "TfmMain") and the silo
// picker's last choice (section "Tree").
//
// The serial port lives here because the headless poll opens the port the
// settings name, as the window does. Keys of section "TfmMain":
//   "Version"                  layout version of the section (1)
//   "Port.Number"              serial port number 0..255
//   "Port.Param.<field>"       every field of TPortParametrs (DCBlength,
//                              BaudRate, Flags, XonLim, XoffLim, ByteSize,
//                              Parity, StopBits, XonChar, XoffChar,
//                              ErrorChar, EofChar, EvtChar, wReserved,
//                              wReserved1), decimal
//   "Port.is485", "Port.Echo"  RS-485 and echo flags
//   "acShowErr.Checked"        "Отображать ошибки в панели сообщений"
//   "gbDetal.Width"            width of the "Детализация" panel, at least 120
// The GUI keeps the window's own placement (position, size, state) in the
// same section, and the dialogs theirs in sections named after their classes,
// through the same IniFile.
#pragma once

#include "serial/portparams.h"

namespace silotherm {

class IniFile;

inline constexpr char kMainWindowSection[] = "TfmMain";
inline constexpr int kMainWindowLayoutVersion = 1;
inline constexpr int kMinDetailPanelWidth = 120;

struct MainWindowProps {
    int PortNumber = 0;
    TPortParametrs PortParams = TPortParametrs::MainWindowDefaults();
    bool Is485 = false;
    bool Echo = false;
    bool ShowErrors = true;
    int DetailWidth = 250;
};

// Values that do not read (or out of their field's range) keep the defaults;
// a panel narrower than 120 is widened to 120.
MainWindowProps ReadMainWindowProps(const IniFile& ini);
void WriteMainWindowProps(IniFile& ini, const MainWindowProps& props);

// The silo picker's last choice: local unit and suspension, -1 = none.
struct SiloPickerChoice {
    int MB = -1;
    int TUR = -1;
};
inline constexpr char kSiloPickerSection[] = "Tree";
SiloPickerChoice ReadSiloPickerChoice(const IniFile& ini);
void WriteSiloPickerChoice(IniFile& ini, const SiloPickerChoice& choice);

}  // namespace silotherm
