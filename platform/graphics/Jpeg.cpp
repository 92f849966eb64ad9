#include "platform/graphics/Jpeg.h"

#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Limits.h"
#include "platform/core/Stream.h"
#include "platform/core/StringTable.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/LoadProgress.h"
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

GLINTARA_DEFINE_GRAPHIC_CLASS(TJPEGImage, TGraphic)

namespace {

constexpr int MaxWarnings = 16;

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoding frame, which turns the message into an
// exception once it is back in C++ code.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warnings[MaxWarnings][JMSG_LENGTH_MAX];
    int warningCount;
};

extern "C" void JpegErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

extern "C" void JpegEmitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // trace messages
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (errors->warningCount < MaxWarnings)
        info->err->format_message(info, errors->warnings[errors->warningCount++]);
    ++info->err->num_warnings;
}

// libjpeg tells its passes over the data (all of a progressive file's scans
// are read before the first row comes out) and its rows within each.
struct ProgressMonitor {
    jpeg_progress_mgr base;
    LoadProgress* progress;
};

extern "C" void JpegProgress(j_common_ptr info)
{
    const jpeg_progress_mgr& state = *info->progress;
    const long passes = std::max(state.total_passes, 1);
    const long limit = std::max(state.pass_limit, 1L);
    const long percent = (state.completed_passes * 100 + std::min(state.pass_counter, limit) * 100 / limit) / passes;
    try {
        reinterpret_cast<ProgressMonitor*>(info->progress)->progress->Percent(static_cast<int>(percent));
    } catch (...) {
        // a handler's error must not unwind through libjpeg
    }
}

struct Decompressor {
    jpeg_decompress_struct info{};
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

struct DecodedJpeg {
    DibSection section;
    int components = 0;
    bool progressive = false;
};

// Cyan, magenta, yellow and black as Adobe writes them (inverted) to BGR.
void CmykRowToBgr(const JSAMPLE* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const int k = in[3];
        out[0] = static_cast<std::uint8_t>((in[2] * k + 127) / 255);
        out[1] = static_cast<std::uint8_t>((in[1] * k + 127) / 255);
        out[2] = static_cast<std::uint8_t>((in[0] * k + 127) / 255);
    }
}

// Colour and grey rows are decoded straight into the section, several per
// call: libjpeg then upsamples into them directly instead of through its
// spare row. CMYK rows go through one line of their own. The section is not
// cleared beforehand: the padding of each row, and rows that libjpeg never
// gave, are cleared here. (After a fatal error the section is thrown away.)
void ReadRows(jpeg_decompress_struct& info, const DibRows& rows, std::vector<JSAMPLE>& cmykLine)
{
    const std::size_t rowBytes = std::size_t{3} * info.output_width;
    const auto stride = static_cast<std::size_t>(rows.stride);
    if (stride > rowBytes)
        for (JDIMENSION y = 0; y < info.output_height; ++y)
            std::memset(rows.Row(static_cast<int>(y)) + rowBytes, 0, stride - rowBytes);
    constexpr JDIMENSION Batch = 16;
    const bool cmyk = info.out_color_space == JCS_CMYK;
    JSAMPROW lines[Batch];
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JDIMENSION wanted = 1;
        if (cmyk) {
            lines[0] = cmykLine.data();
        } else {
            wanted = std::min(Batch, info.output_height - info.output_scanline);
            for (JDIMENSION i = 0; i < wanted; ++i)
                lines[i] = rows.Row(y + static_cast<int>(i));
        }
        if (jpeg_read_scanlines(&info, lines, wanted) == 0)
            break;
        if (cmyk)
            CmykRowToBgr(cmykLine.data(), rows.Row(y), static_cast<int>(info.output_width));
    }
    for (JDIMENSION y = info.output_scanline; y < info.output_height; ++y)
        std::memset(rows.Row(static_cast<int>(y)), 0, rowBytes);
}

// Decodes into a new 24-bit top-down section. Objects with destructors live
// in this frame only, declared before the jump point, so a jump back skips
// none of them.
DecodedJpeg Decode(const std::vector<std::uint8_t>& data, std::vector<std::string>& warnings,
                   LoadProgress& progress)
{
    // Everything written after the jump point lives on the heap, reached
    // through pointers that do not change, so nothing is lost in a jump.
    auto result = std::make_unique<DecodedJpeg>();
    auto cmykLine = std::make_unique<std::vector<JSAMPLE>>();
    auto tooLarge = std::make_unique<bool>(false);
    auto beyondLimits = std::make_unique<bool>(false);
    auto errors = std::make_unique<ErrorManager>();
    auto monitor = std::make_unique<ProgressMonitor>();
    Decompressor decompressor;
    jpeg_decompress_struct& info = decompressor.info;
    info.err = jpeg_std_error(&errors->base);
    errors->base.error_exit = JpegErrorExit;
    errors->base.emit_message = JpegEmitMessage;
    errors->warningCount = 0;

    if (setjmp(errors->jump) == 0) {
        jpeg_create_decompress(&info);
        if (progress.Wanted()) {
            monitor->base.progress_monitor = JpegProgress;
            monitor->progress = &progress;
            info.progress = &monitor->base;
        }
        jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&info, TRUE);
        const std::int64_t pixels = static_cast<std::int64_t>(info.image_width) * info.image_height;
        // A header that its data could never fill is damage; an honest
        // picture beyond the limits is too large to hold.
        if (pixels / limits::MaxJpegPixelsPerByte > static_cast<std::int64_t>(data.size())) {
            *tooLarge = true;
        } else if (!ImageSizeFits(info.image_width, info.image_height, 24)) {
            *beyondLimits = true;
        } else {
            const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
            info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
            result->components = info.num_components;
            result->progressive = jpeg_has_multiple_scans(&info);
            jpeg_start_decompress(&info);
            DibLayout layout;
            layout.width = static_cast<int>(info.output_width);
            layout.height = static_cast<int>(info.output_height);
            layout.bitsPerPixel = 24;
            layout.topDown = true;
            result->section = CreateDibSectionToFill(layout);
            if (cmyk)
                cmykLine->resize(static_cast<std::size_t>(info.output_width) * 4);
            ReadRows(info, result->section.rows, *cmykLine);
            jpeg_finish_decompress(&info);
        }
    } else {
        // A fatal error after some rows: the picture is incomplete, so the
        // load fails with libjpeg's own message.
        throw EInvalidGraphic(errors->message);
    }
    for (int i = 0; i < errors->warningCount; ++i)
        warnings.emplace_back(errors->warnings[i]);
    if (*beyondLimits)
        throw EOutOfMemory("Out of memory");
    if (*tooLarge)
        throw EInvalidGraphic("JPEG image is larger than its data");
    return std::move(*result);
}

} // namespace

TJPEGImage::TJPEGImage() : bitmap_(std::make_unique<TBitmap>()) {}
TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::IsEmpty() const { return bitmap_->IsEmpty(); }
int TJPEGImage::PixelWidth() const { return bitmap_->PixelWidth(); }
int TJPEGImage::PixelHeight() const { return bitmap_->PixelHeight(); }

void TJPEGImage::SetPixelWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetPixelHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::LoadFromStream(TStream& stream)
{
    const std::int64_t size = std::max<std::int64_t>(stream.Remaining(), 0);
    std::vector<std::uint8_t> data;
    if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&stream)) {
        // Copied as it is, without clearing the copy first.
        const std::uint8_t* from = memory->Memory() + memory->Position();
        data.assign(from, from + size);
        memory->Seek(size, SeekOrigin::Current);
    } else {
        data.resize(static_cast<std::size_t>(size));
        stream.ReadBuffer(data.data(), size);
    }
    std::vector<std::string> warnings;
    LoadProgress progress(*this);
    DecodedJpeg decoded = Decode(data, warnings, progress);
    progress.Finished();

    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetHandle(decoded.section.bitmap.release());
    bitmap_ = std::move(bitmap);
    data_ = std::move(data);
    warnings_ = std::move(warnings);
    components_ = decoded.components;
    progressive_ = decoded.progressive;
    NotifyChanged(this);
}

void TJPEGImage::SaveToStream(TStream& stream)
{
    if (!data_.empty())
        stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TJPEGImage::DrawInto(TCanvas& canvas, const TRect& rect) { bitmap_->DrawInto(canvas, rect); }

void TJPEGImage::CopyFrom(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TJPEGImage*>(source);
    if (other == nullptr) {
        TGraphic::CopyFrom(source);
        return;
    }
    if (other == this)
        return;
    bitmap_->CopyFrom(other->bitmap_.get());
    data_ = other->data_;
    warnings_ = other->warnings_;
    components_ = other->components_;
    progressive_ = other->progressive_;
    NotifyChanged(this);
}

void TJPEGImage::CopyInto(TPersistent& target) const
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(&target)) {
        bitmap->CopyFrom(bitmap_.get());
        return;
    }
    TGraphic::CopyInto(target);
}

void RegisterJpegUnit()
{
    RegisterPictureFormat("jpeg", LoadStr(65295), TJPEGImage::ClassInfo());
    RegisterPictureFormat("jpg", LoadStr(65295), TJPEGImage::ClassInfo());
}

void UnregisterJpegUnit() { UnregisterPictureClass(TJPEGImage::ClassInfo()); }
