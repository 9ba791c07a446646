// A 32-bit top-down bitmap selected into a memory DC, for drawing icons and
// comparing or saving what was drawn.
#pragma once

#include <windows.h>

#include <vector>

namespace helper {

class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }

    void fill(COLORREF colour) const {
        const HBRUSH brush = CreateSolidBrush(colour);
        const RECT all{0, 0, width_, height_};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }

    // The colour of each pixel; the alpha byte is left out, as the screen
    // has none.
    std::vector<unsigned char> colours() const {
        GdiFlush();
        const auto* bytes = static_cast<const unsigned char*>(bits_);
        std::vector<unsigned char> out;
        for (int i = 0; i < width_ * height_; ++i)
            out.insert(out.end(), bytes + i * 4, bytes + i * 4 + 3);
        return out;
    }

  private:
    int width_, height_;
    HDC dc_ = CreateCompatibleDC(nullptr);
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

} // namespace helper
