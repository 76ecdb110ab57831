// The pictures on the control screen's Tour, Timeline and Slideshow panels are views of
// the guide itself. They are read on a worker thread with the toolkit's own decoder (the
// program's one decoder belongs to the picture cache), cut to the panel's shape and handed
// to the screen one at a time, so the screen never waits for them.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tourview {

struct FormPictureRequest {
    int slot = 0;
    std::string path;      // the scrambled file
    std::string fileName;  // what its key stream is seeded from
    QSize size;            // the picture's size on the form
};

// Reads a scrambled still picture and cuts its middle to `size`; a null image when the
// file is missing or not a picture.
QImage ReadFormPicture(const FormPictureRequest& request);

class FormPictures : public QObject {
  public:
    explicit FormPictures(std::function<void(int slot, const QImage& image)> deliver);
    ~FormPictures() override;

    // Starts reading; a second call while the first still runs is ignored.
    void Start(std::vector<FormPictureRequest> requests);

  private:
    std::function<void(int, const QImage&)> deliver_;
    std::atomic<bool> cancel_{false};
    bool started_ = false;
    std::thread worker_;
};

}  // namespace tourview
