/*
 * Reads and writes MainWindowProps and SiloPickerChoice as integer and flag keys of an IniFile.
 * EachParamField names every serial-port parameter field once, and both paths go through it, with
 * ReadField or WriteField. That way each key "Port.Param.<name>" is spelled the same for reading
 * and writing.
 */
#include "mainwindowprops.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "inifile.h"

namespace silotherm {

namespace {

constexpr char kS[] = "TfmMain";

// The accepted range is that of the field's own type, so a stored value that does not fit leaves
// the field at its current value instead of wrapping.
template <typename T>
void ReadField(const IniFile& ini, const char* name, T& field) {
    const std::string key = std::string("Port.Param.") + name;
    field = static_cast<T>(ini.ReadRange(kS, key, static_cast<int64_t>(field),
                                         static_cast<int64_t>(std::numeric_limits<T>::min()),
                                         static_cast<int64_t>(std::numeric_limits<T>::max())));
}

template <typename T>
void WriteField(IniFile& ini, const char* name, T field) {
    ini.WriteInteger(kS, std::string("Port.Param.") + name, static_cast<int64_t>(field));
}

// Every field, in the record's published order.
template <typename Ini, typename Fn>
void EachParamField(Ini& ini, TPortParametrs& p, Fn fn) {
    fn(ini, "DCBlength", p.DCBlength);
    fn(ini, "BaudRate", p.BaudRate);
    fn(ini, "Flags", p.Flags);
    fn(ini, "XonLim", p.XonLim);
    fn(ini, "XoffLim", p.XoffLim);
    fn(ini, "ByteSize", p.ByteSize);
    fn(ini, "Parity", p.Parity);
    fn(ini, "StopBits", p.StopBits);
    fn(ini, "XonChar", p.XonChar);
    fn(ini, "XoffChar", p.XoffChar);
    fn(ini, "ErrorChar", p.ErrorChar);
    fn(ini, "EofChar", p.EofChar);
    fn(ini, "EvtChar", p.EvtChar);
    fn(ini, "wReserved", p.wReserved);
    fn(ini, "wReserved1", p.wReserved1);
}

}  // namespace

MainWindowProps ReadMainWindowProps(const IniFile& ini) {
    MainWindowProps p;
    p.PortNumber = static_cast<int>(ini.ReadRange(kS, "Port.Number", p.PortNumber, 0, 255));
    EachParamField(ini, p.PortParams, [](const IniFile& i, const char* n, auto& f) { ReadField(i, n, f); });
    p.Is485 = ini.ReadBool(kS, "Port.is485", p.Is485);
    p.Echo = ini.ReadBool(kS, "Port.Echo", p.Echo);
    p.ShowErrors = ini.ReadBool(kS, "acShowErr.Checked", p.ShowErrors);
    // Applied on read and on write: a stored 80 reads as 120 and is written back as 120.
    p.DetailWidth = std::max(kMinDetailPanelWidth, ini.ReadInteger(kS, "gbDetal.Width", p.DetailWidth));
    return p;
}

void WriteMainWindowProps(IniFile& ini, const MainWindowProps& props) {
    // Written on every save; ReadMainWindowProps does not read it.
    ini.WriteInteger(kS, "Version", kMainWindowLayoutVersion);
    ini.WriteInteger(kS, "Port.Number", props.PortNumber);
    // Copied because EachParamField needs a non-const record while props is const.
    TPortParametrs params = props.PortParams;
    EachParamField(ini, params, [](IniFile& i, const char* n, auto& f) { WriteField(i, n, f); });
    ini.WriteBool(kS, "Port.is485", props.Is485);
    ini.WriteBool(kS, "Port.Echo", props.Echo);
    ini.WriteBool(kS, "acShowErr.Checked", props.ShowErrors);
    ini.WriteInteger(kS, "gbDetal.Width", std::max(kMinDetailPanelWidth, props.DetailWidth));
}

SiloPickerChoice ReadSiloPickerChoice(const IniFile& ini) {
    // Missing or unreadable keys give -1; any int32 value is accepted.
    return {ini.ReadInteger(kSiloPickerSection, "MB", -1), ini.ReadInteger(kSiloPickerSection, "TUR", -1)};
}

void WriteSiloPickerChoice(IniFile& ini, const SiloPickerChoice& choice) {
    ini.WriteInteger(kSiloPickerSection, "MB", choice.MB);
    ini.WriteInteger(kSiloPickerSection, "TUR", choice.TUR);
}

}  // namespace silotherm
