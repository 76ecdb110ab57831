/*
 * Puts a view's caption together from the text and offsets in its record, and turns selected text
 * back into a place number by a name search. Both depend on the orientation, so a lookup has to be
 * told the one its caption was built with.
 */
#include "CaptionText.h"

#include <cctype>

#include "Datatables.h"

namespace tourview {

CaptionText BuildCaption(const PlaceTable& table, int view, bool landscape) {
    const ViewRecord& record = table.View(view);
    CaptionText caption;
    if (landscape) {
        // The title is name, separator and region: everything before the zero byte.
        const int end = record.captionStart >= 2 ? record.captionStart - 2 : 0;
        caption.text.assign(record.text, ::strnlen(record.text, static_cast<std::size_t>(end)));
        caption.text += '\n';
    } else {
        const int nameEnd = record.regionStart >= 1 ? record.regionStart - 1 : 0;
        caption.text.assign(record.text, ::strnlen(record.text, static_cast<std::size_t>(nameEnd)));
        caption.text += '\n';
        caption.text += record.Region();
        caption.text += "\n\n";
    }
    // Measured before the body is appended, so the bold part takes in the line breaks after the
    // title.
    caption.boldLength = static_cast<int>(caption.text.size());
    const std::string_view body = record.Caption();
    caption.text += body;
    caption.bodyLength = static_cast<int>(body.size());
    return caption;
}

int CaptionLinkTarget(const PlaceTable& table, std::string_view selection, bool landscape,
                      bool withinSet) {
    if (selection.size() > kViewTextBytes) return -1;  // longer than any title
    std::string key(selection);
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    if (landscape && lower(key) == "london") {
        key += " Gov";
    } else {
        // The comma closes the name: "York," does not match a longer name that merely starts with
        // York.
        key += ",";
    }
    int place = table.FindPlaceByName(key);
    // Only the first match is tried: if it is outside the found set the answer is -1.
    if (place >= 0 && withinSet && !table.IsFoundPlace(place)) place = -1;
    return place;
}

}  // namespace tourview
