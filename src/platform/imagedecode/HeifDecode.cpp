#include "platform/imagedecode/HeifDecode.h"

#include "platform/dynlib/LateLibrary.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>
#include <vector>

namespace {

// libheif is opened at the first HEIF or AVIF file rather than with the program: it brings its
// codecs' libraries along, whose loading and relocation would cost every start some 10 ms of CPU
// before main(), while many homes hold no such image. Its 1.x releases keep this file name.
constexpr const char* kHeifLibrary = "libheif.so.1";

#define VOSK_HEIF_FUNCTIONS(F)                                                                            \
    F(heif_init) F(heif_get_file_mime_type) F(heif_context_alloc) F(heif_context_free)                    \
    F(heif_context_read_from_file) F(heif_context_get_primary_image_handle) F(heif_image_handle_release)  \
    F(heif_image_handle_get_width) F(heif_image_handle_get_height) F(heif_image_handle_has_alpha_channel) \
    F(heif_image_handle_get_number_of_thumbnails) F(heif_image_handle_get_list_of_thumbnail_IDs)          \
    F(heif_image_handle_get_thumbnail) F(heif_decode_image) F(heif_image_release)                         \
    F(heif_image_get_plane_readonly) F(heif_image_get_width) F(heif_image_get_height)

// The library's functions, each named as libheif names it.
VOSK_LATE_LIBRARY_TABLE(HeifApi, VOSK_HEIF_FUNCTIONS);

// Null, said once in the log, when the library or one of its functions cannot be found. Its codec
// plugins are loaded with it (heif_init), for good.
const HeifApi* heifApi()
{
    static const HeifApi* const api = [] {
        const HeifApi* opened = LateLibrary::openWithTable<HeifApi>(kHeifLibrary, "HEIF and AVIF images cannot be read");
        if (opened)
            opened->heif_init(nullptr);
        return opened;
    }();
    return api;
}

// Only called once heifApi() has answered: a libheif object exists.
const HeifApi& heif()
{
    return *heifApi();
}

struct ContextFree {
    void operator()(heif_context* context) const { heif().heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif().heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif().heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

QString describe(const heif_error& error)
{
    return QString::fromUtf8(error.message ? error.message : "unknown error");
}

struct Primary {
    Context context;
    Handle handle;
    QString error;
};

Primary openPrimary(const QString& path)
{
    Primary primary;
    if (!heifApi()) {
        primary.error = QStringLiteral("HEIF and AVIF images cannot be read here (%1 is missing)").arg(QLatin1String(kHeifLibrary));
        return primary;
    }
    primary.context.reset(heif().heif_context_alloc());
    if (!primary.context) {
        primary.error = QStringLiteral("out of memory");
        return primary;
    }
    heif_error error = heif().heif_context_read_from_file(primary.context.get(), QFile::encodeName(path).constData(), nullptr);
    if (error.code != heif_error_Ok) {
        primary.error = QStringLiteral("unreadable HEIF image: %1").arg(describe(error));
        return primary;
    }
    heif_image_handle* handle = nullptr;
    error = heif().heif_context_get_primary_image_handle(primary.context.get(), &handle);
    primary.handle.reset(handle);
    if (error.code != heif_error_Ok)
        primary.error = QStringLiteral("HEIF image without a primary image: %1").arg(describe(error));
    return primary;
}

QSize sizeOf(const heif_image_handle* handle)
{
    return QSize(heif().heif_image_handle_get_width(handle), heif().heif_image_handle_get_height(handle));
}

// The smallest embedded thumbnail that covers wanted on both sides; null when none does.
Handle coveringThumbnail(const heif_image_handle* primary, QSize wanted)
{
    const int count = heif().heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return Handle();
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif().heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    for (const heif_item_id id : ids) {
        heif_image_handle* thumbnail = nullptr;
        if (heif().heif_image_handle_get_thumbnail(primary, id, &thumbnail).code != heif_error_Ok)
            continue;
        Handle candidate(thumbnail);
        const QSize size = sizeOf(thumbnail);
        if (size.width() < wanted.width() || size.height() < wanted.height())
            continue;
        if (!best || qint64(size.width()) * size.height() < qint64(sizeOf(best.get()).width()) * sizeOf(best.get()).height())
            best = std::move(candidate);
    }
    return best;
}

// The handle's image as 8-bit RGB(A); libheif converts deeper images and applies rotation and
// mirroring while decoding.
QImage decoded(const heif_image_handle* handle, QString* error)
{
    const bool alpha = heif().heif_image_handle_has_alpha_channel(handle) != 0;
    heif_image* raw = nullptr;
    const heif_error result = heif().heif_decode_image(handle, &raw, heif_colorspace_RGB,
                                                       alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    const Image image(raw);
    if (result.code != heif_error_Ok || !image) {
        *error = QStringLiteral("cannot decode HEIF image: %1").arg(describe(result));
        return QImage();
    }
    int stride = 0;
    const uint8_t* pixels = heif().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif().heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif().heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) {
        *error = QStringLiteral("cannot decode HEIF image: no pixels");
        return QImage();
    }
    // Copied: the pixels belong to the libheif image released on return.
    return QImage(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888).copy();
}

} // namespace

namespace HeifDecode {

bool isHeifFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The brands sit in the first box; libheif reads its type from them.
    const QByteArray head = file.read(64);
    if (head.size() < 12 || head.mid(4, 4) != "ftyp" || !heifApi())
        return false;
    const QByteArray mime(heif().heif_get_file_mime_type(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size())));
    return mime.startsWith("image/heic") || mime.startsWith("image/heif") || mime.startsWith("image/avif");
}

QSize pixelSize(const QString& path)
{
    const Primary primary = openPrimary(path);
    if (!primary.handle)
        return QSize();
    const QSize size = sizeOf(primary.handle.get());
    return size.isEmpty() ? QSize() : size;
}

QImage readScaled(const QString& path, const DecodeTarget& target, QString* error)
{
    const Primary primary = openPrimary(path);
    if (!primary.handle) {
        *error = primary.error;
        return QImage();
    }
    const QSize upright = sizeOf(primary.handle.get());
    QSize wanted = target(upright);
    if (wanted.isEmpty())
        wanted = upright;
    const Handle thumbnail = coveringThumbnail(primary.handle.get(), wanted);
    if (!thumbnail && isTooLargeToDecode(upright, false)) {
        *error = QStringLiteral("image too large to decode: %1 x %2 pixels").arg(upright.width()).arg(upright.height());
        return QImage();
    }
    const QImage image = decoded(thumbnail ? thumbnail.get() : primary.handle.get(), error);
    return fittedInto(image, wanted);
}

} // namespace HeifDecode
