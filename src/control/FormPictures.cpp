/*
 * Turns a batch of picture requests into ready-cut images without holding up the interface. Start
 * moves the batch into one worker thread, which runs ReadFormPicture on each request and posts the
 * result as a queued call, so deliver_ runs on the thread this object lives in. The destructor
 * sets the atomic cancel_ and joins, waiting at most for the picture in hand.
 */
#include "FormPictures.h"

#include <QMetaObject>

#include "Files.h"
#include "KeyStream.h"

namespace tourview {

QImage ReadFormPicture(const FormPictureRequest& request) {
    std::string bytes;
    if (ReadWholeFile(request.path, bytes) != FileRead::Ok) return {};
    ScrambleBytes(request.fileName, bytes);  // the scrambler is its own inverse
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()), "JPG") ||
        request.size.isEmpty()) {
        return {};
    }
    const QImage scaled =
        image.scaled(request.size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Expanding leaves one side too long: 300x200 scaled for 150x110 becomes 165x110, and the cut
    // starts at x = 7.
    return scaled
        .copy((scaled.width() - request.size.width()) / 2,
              (scaled.height() - request.size.height()) / 2, request.size.width(),
              request.size.height())
        .convertToFormat(QImage::Format_RGB32);
}

FormPictures::FormPictures(std::function<void(int, const QImage&)> deliver)
    : deliver_(std::move(deliver)) {}

FormPictures::~FormPictures() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void FormPictures::Start(std::vector<FormPictureRequest> requests) {
    // The flag is not cleared again, so an object accepts one batch in its life.
    if (started_) return;
    started_ = true;
    worker_ = std::thread([this, requests = std::move(requests)] {
        for (const FormPictureRequest& r : requests) {
            if (cancel_) break;
            QImage image = ReadFormPicture(r);
            if (image.isNull()) continue;  // the panel keeps its colour
            QMetaObject::invokeMethod(
                this, [this, slot = r.slot, image = std::move(image)] { deliver_(slot, image); },
                Qt::QueuedConnection);
        }
    });
}

}  // namespace tourview
