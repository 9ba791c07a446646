// Reports how the system sees an executable file, the way Explorer asks:
// its version information through GetFileVersionInfoW and VerQueryValueW,
// and its icon through the shell, for the file and for a shortcut to it.
//
//   file_info <exe> <result file> <shortcut to create> <picture to write>
//
// The result holds the fixed version fields, the translation, each string
// of the file's first string table, and whether each icon the shell shows
// is the file's own icon group (drawn at the same size). The picture is a
// screenshot of a window that shows the icon at every size and the version
// information, taken from the screen once the window is on it.

#include "tools/wine/canvas.hpp"
#include "tools/wine/record.hpp"
#include "tools/wine/screenshot.hpp"
#include "tools/wine/windows_io.hpp"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <vector>

namespace {

constexpr const wchar_t* kStringKeys[] = {L"CompanyName",   L"FileDescription",  L"FileVersion",
                                          L"InternalName",  L"OriginalFilename", L"ProductName",
                                          L"ProductVersion"};
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr COLORREF kBackground = RGB(255, 255, 255);

std::string hex(unsigned value, int digits = 0) {
    char text[16];
    std::snprintf(text, sizeof text, digits ? "%0*X" : "0x%X", digits ? digits : value,
                  digits ? value : 0);
    return text;
}

std::string version(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

// The version information as name and value pairs, in the order shown.
record::Fields versionInfo(const std::wstring& exe) {
    record::Fields fields;
    DWORD ignored = 0;
    std::vector<unsigned char> block(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
    if (block.empty() ||
        !GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        return {{"error", "no version information"}};

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
        fields.emplace_back("file-version",
                            version(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
        fields.emplace_back("product-version",
                            version(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
        fields.emplace_back("flags-mask", hex(fixed->dwFileFlagsMask));
        fields.emplace_back("flags", hex(fixed->dwFileFlags));
        fields.emplace_back("os", hex(fixed->dwFileOS));
        fields.emplace_back("type", hex(fixed->dwFileType));
        fields.emplace_back("subtype", hex(fixed->dwFileSubtype));
        fields.emplace_back("date", hex(fixed->dwFileDateMS) + " " + hex(fixed->dwFileDateLS));
    }

    WORD* pairs = nullptr;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&pairs), &length) ||
        length < 4)
        return fields;
    for (UINT i = 0; i + 1 < length / 2; i += 2)
        fields.emplace_back("translation", hex(pairs[i], 4) + hex(pairs[i + 1], 4));

    // Explorer reads the strings of the first translation's table.
    const std::wstring table = L"\\StringFileInfo\\" + helper::wide(fields.back().second) + L"\\";
    for (const wchar_t* key : kStringKeys) {
        wchar_t* value = nullptr;
        if (VerQueryValueW(block.data(), (table + key).c_str(), reinterpret_cast<void**>(&value),
                           &length))
            fields.emplace_back(helper::utf8(key), helper::utf8(value));
    }
    return fields;
}

// A shortcut as installers write one: to the file, showing the file's
// first icon group. (Wine's shell, unlike Explorer, does not fall back to
// the target's icon when a shortcut names none.)
std::wstring makeShortcut(const std::wstring& exe, const std::wstring& shortcut) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return L"";
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->SetPath(exe.c_str())) && SUCCEEDED(link->SetIconLocation(exe.c_str(), 0)) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(shortcut.c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return saved ? shortcut : L"";
}

HICON shellIcon(const std::wstring& path, UINT size) {
    SHFILEINFOW info{};
    if (path.empty() || !SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_ICON | size))
        return nullptr;
    return info.hIcon;
}

std::vector<unsigned char> drawn(HICON icon, int size) {
    helper::Canvas canvas(size, size);
    canvas.fill(kBackground);
    DrawIconEx(canvas.dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    return canvas.colours();
}

// The file's own icon group at a given size, as Windows picks the image.
HICON ownIcon(HMODULE file, int size) {
    return static_cast<HICON>(LoadImageW(file, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
}

// The icons the shell shows: for the file, small and large, and for the
// shortcut, small. (Wine draws a large shortcut icon as the link arrow
// alone, so where that icon comes from is asked of the shell instead.)
struct ShellIcons {
    HICON fileSmall, fileLarge, shortcutSmall;
};

void compareShellIcons(HMODULE file, const ShellIcons& shell, record::Fields& fields) {
    const int small = GetSystemMetrics(SM_CXSMICON), large = GetSystemMetrics(SM_CXICON);
    const std::pair<const char*, std::pair<HICON, int>> shown[] = {
        {"shell-small-icon-of-file", {shell.fileSmall, small}},
        {"shell-large-icon-of-file", {shell.fileLarge, large}},
        {"shell-small-icon-of-shortcut", {shell.shortcutSmall, small}},
    };
    for (const auto& [name, icon] : shown) {
        const HICON own = ownIcon(file, icon.second);
        const char* verdict = icon.first == nullptr                                       ? "none"
                              : drawn(icon.first, icon.second) == drawn(own, icon.second) ? "own"
                                                                                          : "other";
        fields.emplace_back(name, verdict);
        DestroyIcon(own);
    }
}

std::string shellIconLocation(const std::wstring& path) {
    SHFILEINFOW info{};
    if (path.empty() || !SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_ICONLOCATION))
        return "none";
    return helper::utf8(info.szDisplayName) + "," + std::to_string(info.iIcon);
}

// What the picture shows; the window paints it and the screen is read back.
struct Picture {
    HMODULE file;
    ShellIcons shell;
    record::Fields versionInfo;
};

constexpr int kMargin = 16, kGap = 20, kLine = 22;
constexpr int kWidth = 16 + 24 + 32 + 48 + 64 + 128 + 256 + 6 * kGap + 2 * kMargin;
constexpr int kHeight = 256 + 2 * kMargin + 40 + 18 * kLine;

void paint(HDC dc, const Picture& picture) {
    const RECT all{0, 0, kWidth, kHeight};
    const HBRUSH white = CreateSolidBrush(kBackground);
    FillRect(dc, &all, white);
    DeleteObject(white);
    const HFONT font = CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                                   0, CLEARTYPE_QUALITY, 0, L"DejaVu Sans");
    const HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const auto text = [&](int x, int y, const std::string& line) {
        const std::wstring wide = helper::wide(line);
        TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
    };

    int x = kMargin;
    const int baseline = kMargin + 256;
    for (int size : kIconSizes) {
        const HICON icon = ownIcon(picture.file, size);
        DrawIconEx(dc, x, baseline - size, icon, size, size, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
        text(x, baseline + 6, std::to_string(size));
        x += size + kGap;
    }
    int y = baseline + 40;
    text(kMargin, y, "Shell icons: file (small, large), shortcut (small)");
    const HICON shown[] = {picture.shell.fileSmall, picture.shell.fileLarge,
                           picture.shell.shortcutSmall};
    x = kMargin + 400;
    for (HICON icon : shown) {
        if (icon != nullptr)
            DrawIconEx(dc, x, y - 6, icon, 0, 0, 0, nullptr, DI_NORMAL);
        x += 48;
    }
    y += 2 * kLine;
    for (const auto& [name, value] : picture.versionInfo) {
        text(kMargin, y, name);
        text(kMargin + 180, y, value);
        y += kLine;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(window, &ps);
        paint(dc, *reinterpret_cast<const Picture*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

void pumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
}

// Shows the picture in a window, then copies the window's client area from
// the screen, so the file holds what a person would have seen.
bool takeScreenshot(const Picture& picture, const std::wstring& path) {
    WNDCLASSW type{};
    type.lpfnWndProc = windowProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"FileInfoPicture";
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&type);
    const HWND window = CreateWindowExW(0, type.lpszClassName, L"Tarsel-PC.exe", WS_POPUP, 0, 0,
                                        kWidth, kHeight, nullptr, nullptr, type.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&picture));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    pumpFor(1500);

    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const RECT area{origin.x, origin.y, origin.x + kWidth, origin.y + kHeight};
    const bool saved = helper::saveScreenArea(area, path);
    DestroyWindow(window);
    return saved;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5)
        return 2;
    const std::wstring exe = argv[1], result = argv[2], shortcut = argv[3], picture = argv[4];
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const record::Fields version = versionInfo(exe);
    record::Fields fields = version;
    const HMODULE file = LoadLibraryExW(exe.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    fields.emplace_back("icon-groups",
                        std::to_string(ExtractIconExW(exe.c_str(), -1, nullptr, nullptr, 0)));
    const std::wstring link = makeShortcut(exe, shortcut);
    const ShellIcons shell = {shellIcon(exe, SHGFI_SMALLICON), shellIcon(exe, SHGFI_LARGEICON),
                              shellIcon(link, SHGFI_SMALLICON)};
    compareShellIcons(file, shell, fields);
    fields.emplace_back("shell-icon-location-of-shortcut", shellIconLocation(link));
    fields.emplace_back("screenshot",
                        takeScreenshot({file, shell, version}, picture) ? "saved" : "failed");

    std::string out;
    for (const auto& [name, value] : fields)
        record::append(out, name, value);
    helper::appendAll(result, out);
    return 0;
}
