// Web links: opens an address in the browser that the desktop has registered for its
// scheme. The handler is looked up the XDG way (for x-scheme-handler/<scheme>: the default
// applications of the mimeapps.list files, desktop-specific ones included, then the added
// associations and the mimeinfo.cache files, less the removed associations; then its
// desktop entry's Exec line) and started detached from an argument vector. The address is
// never seen by a shell.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tourview {

// The show state that callers pass: show the window normally.
inline constexpr int kShowNormal = 5;

// Schemes longer than this are refused.
inline constexpr std::size_t kMaxSchemeLength = 255;

// Room for one argument of the handler's command once the address is in it.
inline constexpr std::size_t kCommandSize = 4096;

// Starts the browser for text: "scheme://rest" opens rest with the scheme's handler, text
// without "://" opens unchanged with the http handler. showMode is accepted for the
// callers' sake; a desktop handler decides its own window state. True when the browser
// process was started (its program was executed); it is not waited for.
bool OpenWebLink(std::string_view text, int showMode);

// The argument vector that opens text as OpenWebLink would, or nothing when no usable
// handler is registered for its scheme: a caller can tell before it leaves the screen
// whether a browser will come.
std::optional<std::vector<std::string>> WebLinkCommand(std::string_view text);

// The argument vector that opens address with the default handler of scheme, or nothing
// when no usable handler is registered or the address does not fit an argument.
std::optional<std::vector<std::string>> BrowserCommand(std::string_view scheme,
                                                       std::string_view address);

// Replaces, in place, the first occurrence of pattern in the zero-terminated text in
// buffer (capacity bytes, the terminator included) by replacement. Returns buffer, or
// nullptr with buffer unchanged when pattern does not occur or the result would not fit.
// replacement must not lie in buffer.
char* ReplaceText(char* buffer, std::size_t capacity, std::string_view pattern,
                  std::string_view replacement);

}  // namespace tourview
