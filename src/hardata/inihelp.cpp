/*
 * Passes each setting to the write or read method of IniFile that fits its type. Saving ignores
 * def and hands value back, while loading ignores value, so a caller can assign the outcome to the
 * same setting in both directions.
 */
#include "hardata/inihelp.h"

#include "platform/inifile.h"

namespace kx {

bool IniReadWriteBool(bool save, IniFile& ini, const std::string& section, const std::string& key,
                      bool value, bool def) {
    if (save) {
        ini.WriteBool(section, key, value);
        return value;
    }
    return ini.ReadBool(section, key, def);
}

int IniReadWriteInt(bool save, IniFile& ini, const std::string& section, const std::string& key,
                    int value, int def) {
    if (save) {
        ini.WriteInteger(section, key, value);
        return value;
    }
    return ini.ReadInteger(section, key, def);
}

void IniReadWriteStr(bool save, IniFile& ini, const std::string& section, const std::string& key,
                     const std::string& value, const std::string& def, std::string& result) {
    if (save) {
        ini.WriteString(section, key, value);
        // Value and result may be the same string.
        result = value;
        return;
    }
    result = ini.ReadString(section, key, def);
}

}  // namespace kx
