// The shell's fixed names and the texts of its message boxes, shared by the program and
// the tools.
#pragma once

namespace tourview::texts {

inline constexpr char kApplicationTitle[] = "Tarnwick Rondavue Demo";
inline constexpr char kInstanceMutexName[] = "TarnwickPanoDemoRunning";
inline constexpr char kSettingsKey[] =
    "SOFTWARE\\Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0\\2.0";

// The maker's web site: a text value under the settings key in the machine hive, so that an
// installation can point the boxes' links elsewhere; the address below when it is absent.
inline constexpr char kWebAddressValue[] = "WebAddress";
inline constexpr char kDefaultWebAddress[] = "http://www.tarnwick.co.uk";

inline constexpr char kErrorCaption[] = "Rondavue Demo Error";
inline constexpr char kWarningCaption[] = "Rondavue Demo Warning";
inline constexpr char kInternalErrorCaption[] = "Rondavue Demo Internal Error";

inline constexpr char kAlreadyRunning[] = "Rondavue Demo is already running";
inline constexpr char kScreenTooSmall[] =
    "Set screen area to at least 800 x 600 in High or True Colour";
inline constexpr char kTooFewColours[] =
    "Rondavue Demo is designed for Display Properties Settings of High (16-bit) or True "
    "(24-bit) Colour.";
inline constexpr char kWrongPlatform[] =
    "Rondavue Demo is designed for Windows 95, 98, ME, 2000 or XP";
inline constexpr char kLowMemory[] =
    "Rondavue Demo is designed for machines with 64MB memory or more. With less it runs "
    "slowly and may fail.";
inline constexpr char kCannotReadData[] =
    "Cannot read data file - is Rondavue Demo correctly installed?";
inline constexpr char kDataNotUnderstood[] =
    "Data file not understood - is Rondavue Demo correctly installed?";
inline constexpr char kOutOfMemory[] =
    "Out of memory - quit other applications or switch screen to 800 x 600 then try again";

// The panorama engine's warnings name the engine's product.
inline constexpr char kPanoramaAppName[] = "Tarnwick Panorama Demo";
inline constexpr char kPanoramaWarningSuffix[] = " Warning";

}  // namespace tourview::texts
