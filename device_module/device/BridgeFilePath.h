#pragma once
// Where the device's clients keep the bridge file: "KvBridge.json" in "Kovan\Hue" under the machine's
// common application data folder, or in the current directory when that folder cannot be found. The
// folder is not created. The path is UTF-8 text and keeps every character of the folder names.

#include <string>

[[nodiscard]] std::string GetBridgeFilePath();
