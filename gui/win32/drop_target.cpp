/*
 * Copies what an OLE drag brings into a DropData and acts as the window's IDropTarget.
 * copyDropData asks the data object for each format in order of preference, takes the medium
 * through Medium and reads global blocks through Locked, and both release what they took on every
 * exit. DropTarget keeps its own COM reference count, which starts at one for its creator.
 * DragEnter records the effect the handler chose, DragOver repeats it, and Drop copies the data
 * and hands it on, with each handler run under guarded.
 */
#include "gui/win32/drop_target.h"

#include "errors/errors.h"
#include "gui/win32/error_box.h"

#include <optional>

namespace ledgerine::gui::win32 {
namespace {

// Room in characters for one dropped path, terminator included.
constexpr UINT kPathBufferLength = 65536;

bool offers(IDataObject* data, CLIPFORMAT format, DWORD medium) {
    FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, medium};
    // Only S_OK counts; S_FALSE or an error means the format is not on offer. lindex -1 asks for
    // all of the data.
    return data->QueryGetData(&wanted) == S_OK;
}

// The medium of format, released when this goes away.
class Medium {
public:
    Medium(IDataObject* data, CLIPFORMAT format, DWORD tymed) {
        FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, tymed};
        HRESULT result = data->GetData(&wanted, &medium_);
        if (FAILED(result)) raiseResult(result, "IDataObject::GetData");
        // Set only after GetData filled medium_, so the destructor never releases a medium it does
        // not hold.
        held_ = true;
    }
    ~Medium() {
        if (held_) ReleaseStgMedium(&medium_);
    }
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;
    const STGMEDIUM& get() const { return medium_; }

private:
    STGMEDIUM medium_{};
    bool held_ = false;
};

// Locks a global memory block for reading.
class Locked {
public:
    explicit Locked(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
    ~Locked() {
        // GlobalLock gives nullptr on failure; then there is nothing to unlock, and size() reports
        // 0 so the readers copy nothing.
        if (data_) GlobalUnlock(block_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    const void* data() const { return data_; }
    size_t size() const { return data_ ? GlobalSize(block_) : 0; }

private:
    HGLOBAL block_;
    void* data_;
};

std::wstring copyUnicodeText(IDataObject* data) {
    Medium medium(data, CF_UNICODETEXT, TYMED_HGLOBAL);
    Locked text(medium.get().hGlobal);
    const auto* chars = static_cast<const wchar_t*>(text.data());
    // The block size bounds the scan, so text without a terminator stops at the block's end: a
    // 10-byte block gives at most 5 characters.
    size_t limit = text.size() / sizeof(wchar_t);
    size_t length = 0;
    while (chars && length < limit && chars[length] != 0)
        ++length;
    return chars ? std::wstring(chars, length) : std::wstring();
}

std::wstring copyAnsiText(IDataObject* data) {
    Medium medium(data, CF_TEXT, TYMED_HGLOBAL);
    Locked text(medium.get().hGlobal);
    const auto* chars = static_cast<const char*>(text.data());
    size_t length = 0;
    while (chars && length < text.size() && chars[length] != 0)
        ++length;
    std::wstring result;
    // Each byte becomes the code unit of the same value, so byte 0xE9 gives U+00E9; no code page
    // conversion is made.
    for (size_t i = 0; i < length; ++i)
        result += static_cast<wchar_t>(static_cast<unsigned char>(chars[i]));
    return result;
}

std::vector<std::wstring> copyFileList(IDataObject* data) {
    Medium medium(data, CF_HDROP, TYMED_HGLOBAL);
    auto drop = static_cast<HDROP>(medium.get().hGlobal);
    // Index 0xFFFFFFFF asks for the number of files rather than a name.
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::wstring> files;
    files.reserve(count);
    std::wstring buffer(kPathBufferLength, L'\0');
    for (UINT i = 0; i < count; ++i) {
        // The result is the count of characters copied, terminator excluded, so the string takes
        // exactly that many.
        UINT length = DragQueryFileW(drop, i, buffer.data(), kPathBufferLength);
        // An empty entry names nothing (some systems count the list's terminator as one).
        if (length > 0) files.emplace_back(buffer.data(), length);
    }
    return files;
}

// The one guard of the drop target's COM entry points: what a handler raises is reported over
// the target window and goes no further, so that the entry point still answers the drag source.
template <typename Handler> void guarded(HWND owner, Handler&& handler) noexcept {
    // The report is carried out of the catch block so that errorBox runs after it, with no
    // exception in flight.
    std::optional<ErrorReport> failure;
    try {
        handler();
        return;
    } catch (...) {
        failure = currentErrorReport();
    }
    errorBox(owner, *failure);
}

} // namespace

DropData copyDropData(IDataObject* data) {
    DropData copy;
    // Unicode text wins over ANSI text when both are offered, and text wins over files and
    // bitmaps.
    if (offers(data, CF_UNICODETEXT, TYMED_HGLOBAL)) {
        copy.kind = DropData::Kind::Text;
        copy.text = copyUnicodeText(data);
    } else if (offers(data, CF_TEXT, TYMED_HGLOBAL)) {
        copy.kind = DropData::Kind::Text;
        copy.text = copyAnsiText(data);
    } else if (offers(data, CF_HDROP, TYMED_HGLOBAL)) {
        copy.kind = DropData::Kind::Files;
        copy.files = copyFileList(data);
    } else if (offers(data, CF_BITMAP, TYMED_GDI)) {
        // The picture itself is of no use to the program: taking the medium is the copy.
        Medium medium(data, CF_BITMAP, TYMED_GDI);
        copy.kind = DropData::Kind::Bitmap;
    } else {
        throw errors::ValueError("unsupported drop data: neither text, a file list nor a bitmap");
    }
    return copy;
}

DropTarget::DropTarget(HWND window, DragEnterHandler onDragEnter, DropHandler onDrop)
    : window_(window), onDragEnter_(std::move(onDragEnter)), onDrop_(std::move(onDrop)) {}

void DropTarget::registerFor(HWND window) {
    // A rich edit control registers a drop target of its own; ours replaces it.
    RevokeDragDrop(window);
    // registered_ changes only after success, so revoke() leaves alone a window whose registration
    // failed.
    HRESULT result = RegisterDragDrop(window, this);
    if (FAILED(result)) raiseResult(result, "RegisterDragDrop");
    registered_ = window;
}

void DropTarget::revoke() noexcept {
    if (registered_) RevokeDragDrop(registered_);
    // Cleared so that a second revoke() calls nothing.
    registered_ = nullptr;
}

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        // The caller receives a new reference, which it must Release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DropTarget::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE DropTarget::Release() {
    LONG left = InterlockedDecrement(&references_);
    // The object deletes itself when the last reference goes; left is returned from the local
    // because the members are gone by then.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    // Reset first, so the drag is refused when there is no handler or when the handler raises.
    effect_ = DROPEFFECT_NONE;
    guarded(window_, [this] {
        if (onDragEnter_) onDragEnter_(effect_);
    });
    *effect = effect_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    *effect = effect_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    *effect = effect_;
    if (!data) return E_INVALIDARG;
    // Keeps this alive even if a handler revokes the registration.
    AddRef();
    guarded(window_, [this, data] {
        DropData copy = copyDropData(data);
        if (onDrop_) onDrop_(copy);
    });
    // Drops the extra reference; if the target was revoked and released meanwhile, this may delete
    // it, so nothing after it touches members.
    Release();
    return S_OK;
}

} // namespace ledgerine::gui::win32
