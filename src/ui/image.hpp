#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What the renderer makes of an image the first time it draws it; defined by
// the renderer, so that this handle stays free of any drawing library.
namespace paint {
struct DecodedImage;
}  // namespace paint

namespace ui {

// 8-bit RGBA, rows top to bottom, pixels left to right, alpha not
// premultiplied; rgba holds width * height * 4 bytes.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// A shared handle to an icon, made from the path of an image file or from
// pixels. Copies share one identity for the life of the program, so whatever
// the renderer derives from an image (the decoded surface) is made once.
class IconImage {
  public:
    static IconImage from_path(std::string path) {
        return IconImage(std::make_shared<const Source>(Source{std::move(path)}));
    }
    // A file drawn as fallback wherever it cannot be decoded.
    static IconImage from_path(std::string path, const IconImage& fallback) {
        return IconImage(
            std::make_shared<const Source>(Source{std::move(path), nullptr, fallback.source_}));
    }
    static IconImage from_pixels(Pixels pixels) {
        return IconImage(std::make_shared<const Source>(Source{std::move(pixels)}));
    }

    // The file path, or nullptr for an image made from pixels.
    const std::string* path() const { return std::get_if<std::string>(&source_->data); }
    // The pixels, or nullptr for an image made from a path.
    const Pixels* pixels() const { return std::get_if<Pixels>(&source_->data); }
    // What is drawn in place of this image when it cannot be decoded.
    std::optional<IconImage> fallback() const {
        if (!source_->fallback) return std::nullopt;
        return IconImage(source_->fallback);
    }

    // Where the renderer keeps the decoded image. Every copy of the handle
    // shares the one slot, so an image is decoded once however often it is
    // drawn. Used on the interface thread only.
    std::shared_ptr<const paint::DecodedImage>& decoded() const { return source_->decoded; }

    // Equal when both handles come from the same from_path/from_pixels call.
    friend bool operator==(const IconImage& a, const IconImage& b) {
        return a.source_ == b.source_;
    }

  private:
    struct Source {
        std::variant<std::string, Pixels> data;
        mutable std::shared_ptr<const paint::DecodedImage> decoded = nullptr;
        std::shared_ptr<const Source> fallback = nullptr;
    };
    explicit IconImage(std::shared_ptr<const Source> source) : source_(std::move(source)) {}

    std::shared_ptr<const Source> source_;
};

}  // namespace ui
