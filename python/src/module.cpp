// g00kit._g00kit: the C interface (g00kit.h) as Python sees it. Thin on
// purpose: it converts types and errors and releases the GIL around every
// call that decodes or encodes; the pure-Python layer (g00kit/__init__.py)
// gives the public functions their keywords, Pillow and numpy inputs.
//
// Each call makes its own context, so two threads never share one; nothing
// is kept between calls.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "g00kit.h"

namespace py = pybind11;

namespace {

// A failed call of the C interface: its code and the context's reason,
// turned into g00kit.Error by the translator registered below.
struct Failure {
    int code;
    std::string reason;
};

struct ContextFree {
    void operator()(g00kit_ctx* ctx) const { g00kit_ctx_free(ctx); }
};
using Context = std::unique_ptr<g00kit_ctx, ContextFree>;

Context NewContext() {
    Context ctx(g00kit_ctx_new());
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

[[noreturn]] void Fail(g00kit_ctx* ctx, int code) {
    const char* reason = ctx != nullptr ? g00kit_last_error(ctx) : nullptr;
    throw Failure{code, reason != nullptr && *reason != '\0' ? reason : g00kit_strerror(code)};
}

void Check(g00kit_ctx* ctx, int code) {
    if (code != 0) Fail(ctx, code);
}

// The bytes of a source, held for the length of a call. A bytes object
// cannot change, so its own memory is read with the GIL released; any other
// buffer (bytearray, memoryview, mmap, array) could be written by another
// thread meanwhile, and is copied first, so that the decoder's checks hold
// for the bytes it reads.
class SourceBytes {
public:
    explicit SourceBytes(const py::object& data) {
        if (PyBytes_Check(data.ptr())) {
            held_ = data;
            data_ = PyBytes_AS_STRING(data.ptr());
            size_ = static_cast<std::size_t>(PyBytes_GET_SIZE(data.ptr()));
            return;
        }
        py::buffer_info info = py::reinterpret_borrow<py::buffer>(CheckBuffer(data)).request();
        if (!IsContiguousBytes(info)) throw py::type_error("source data must be bytes or a contiguous buffer of bytes");
        const std::size_t size = static_cast<std::size_t>(info.size * info.itemsize);
        held_ = py::bytes(static_cast<const char*>(info.ptr), static_cast<py::ssize_t>(size));
        data_ = PyBytes_AS_STRING(held_.ptr());
        size_ = size;
    }

    const void* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    static const py::object& CheckBuffer(const py::object& data) {
        if (!PyObject_CheckBuffer(data.ptr())) {
            throw py::type_error("source data must be bytes or a buffer, not " +
                                 std::string(py::str(py::type::of(data).attr("__name__"))));
        }
        return data;
    }
    static bool IsContiguousBytes(const py::buffer_info& info) {
        if (info.itemsize != 1) return false;
        py::ssize_t expected = 1;
        for (py::ssize_t axis = info.ndim; axis-- > 0;) {
            if (info.shape[static_cast<std::size_t>(axis)] > 1 &&
                info.strides[static_cast<std::size_t>(axis)] != expected)
                return false;
            expected *= info.shape[static_cast<std::size_t>(axis)];
        }
        return true;
    }

    py::object held_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A context over `source`, its buffer set.
Context OpenSource(const SourceBytes& source) {
    Context ctx = NewContext();
    Check(ctx.get(), g00kit_set_buffer(ctx.get(), source.Data(), source.Size()));
    return ctx;
}

// A new bytes object of `size` bytes, to be filled before anyone sees it.
py::bytes NewBytes(std::size_t size) {
    if (size > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(bytes);
}

char* BytesData(const py::bytes& bytes) { return PyBytes_AS_STRING(bytes.ptr()); }

// A decoded picture: rows top-down, 4 bytes a pixel (red, green, blue,
// alpha). Its pixels are one bytes object, which `rgba` hands out as it is
// and the buffer protocol exports without a copy.
struct Image {
    int type = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    py::bytes rgba;
};

// Holds a context for one call and runs the C calls with the GIL released.
// Only the C interface runs meanwhile: Python objects are made before or
// after, with the GIL held.
template <typename Body>
void Released(g00kit_ctx* ctx, Body body) {
    int code = 0;
    {
        py::gil_scoped_release released;
        code = body();
    }
    Check(ctx, code);
}

// A context over `source`, its buffer set and its headers read into `info`,
// both with the GIL released.
Context OpenWithInfo(const SourceBytes& source, g00kit_info& info) {
    Context ctx = NewContext();
    Released(ctx.get(), [&] {
        int code = g00kit_set_buffer(ctx.get(), source.Data(), source.Size());
        return code != 0 ? code : g00kit_get_info(ctx.get(), &info);
    });
    return ctx;
}

py::tuple GetInfo(const py::object& data) {
    SourceBytes source(data);
    g00kit_info info{};
    Context ctx = OpenWithInfo(source, info);
    return py::make_tuple(info.type, info.width, info.height, info.region_count, info.part_count);
}

int Flags(bool alphaRule) { return alphaRule ? G00KIT_DECODE_ALPHA_RULE : 0; }

// The picture of a context whose source is set: its size, then the pixels.
Image DecodePicture(g00kit_ctx* ctx, const g00kit_info& info, bool alphaRule) {
    std::size_t size = 0;
    Released(ctx, [&] { return g00kit_decoded_size(ctx, G00KIT_FMT_RGBA8, &size); });
    Image image{info.type, info.width, info.height, NewBytes(size)};
    char* out = BytesData(image.rgba);
    Released(ctx, [&] { return g00kit_decode_image(ctx, out, size, G00KIT_FMT_RGBA8, Flags(alphaRule)); });
    return image;
}

Image Decode(const py::object& data, bool alphaRule) {
    SourceBytes source(data);
    g00kit_info info{};
    Context ctx = OpenWithInfo(source, info);
    return DecodePicture(ctx.get(), info, alphaRule);
}

py::object ToPil(const Image& image) {
    py::module_ pil = py::module_::import("PIL.Image");
    return pil.attr("frombytes")("RGBA", py::make_tuple(image.width, image.height), image.rgba);
}

// A composite's layout: the canvas, every region and every part entry.
py::tuple Layout(const py::object& data) {
    SourceBytes source(data);
    Context ctx = OpenSource(source);
    g00kit_info info{};
    std::uint32_t canvasWidth = 0;
    std::uint32_t canvasHeight = 0;
    Released(ctx.get(), [&] {
        int code = g00kit_get_info(ctx.get(), &info);
        return code != 0 ? code : g00kit_get_canvas(ctx.get(), &canvasWidth, &canvasHeight);
    });
    py::list regions;
    for (std::uint32_t index = 0; index < info.region_count; ++index) {
        g00kit_region region{};
        Check(ctx.get(), g00kit_get_region(ctx.get(), index, &region));
        regions.append(
            py::make_tuple(region.x1, region.y1, region.x2, region.y2, region.origin_x, region.origin_y, region.part));
    }
    py::list parts;
    for (std::uint32_t index = 0; index < info.part_count; ++index) {
        g00kit_part part{};
        Check(ctx.get(), g00kit_get_part(ctx.get(), index, &part));
        parts.append(py::make_tuple(part.used != 0, part.alias_of, part.width, part.height, part.block_count));
    }
    return py::make_tuple(py::make_tuple(canvasWidth, canvasHeight), regions, parts);
}

// The cuts of the part entries `parts` (each an index of the part index).
py::list Cuts(const py::object& data, const std::vector<std::uint32_t>& parts, bool alphaRule) {
    SourceBytes source(data);
    g00kit_info info{};
    Context ctx = OpenWithInfo(source, info);
    py::list cuts;
    for (std::uint32_t part : parts) {
        g00kit_part entry{};
        Check(ctx.get(), g00kit_get_part(ctx.get(), part, &entry));
        std::size_t size = 0;
        Check(ctx.get(), g00kit_cut_size(ctx.get(), part, G00KIT_FMT_RGBA8, &size));
        Image image{info.type, entry.width, entry.height, NewBytes(size)};
        char* out = BytesData(image.rgba);
        Released(ctx.get(),
                 [&] { return g00kit_decode_cut(ctx.get(), part, out, size, G00KIT_FMT_RGBA8, Flags(alphaRule)); });
        cuts.append(std::move(image));
    }
    return cuts;
}

Image Canvas(const py::object& data, const std::optional<std::vector<std::uint32_t>>& regions, bool alphaRule) {
    SourceBytes source(data);
    Context ctx = OpenSource(source);
    g00kit_info info{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t size = 0;
    Released(ctx.get(), [&] {
        int code = g00kit_get_info(ctx.get(), &info);
        if (code == 0) code = g00kit_get_canvas(ctx.get(), &width, &height);
        return code != 0 ? code : g00kit_canvas_size(ctx.get(), G00KIT_FMT_RGBA8, &size);
    });
    Image image{info.type, width, height, NewBytes(size)};
    char* out = BytesData(image.rgba);
    const std::uint32_t* chosen = regions ? regions->data() : nullptr;
    const std::size_t count = regions ? regions->size() : 0;
    Released(ctx.get(), [&] {
        return g00kit_decode_canvas(ctx.get(), chosen, count, out, size, G00KIT_FMT_RGBA8, Flags(alphaRule));
    });
    return image;
}

// `pixels` as the caller's picture: width * height * 4 bytes, RGBA, rows
// top-down.
void CheckPicture(const SourceBytes& pixels, std::uint32_t width, std::uint32_t height) {
    const auto needed = static_cast<unsigned long long>(width) * height * 4;
    if (pixels.Size() != needed) {
        throw py::value_error("a picture of " + std::to_string(width) + " x " + std::to_string(height) + " takes " +
                              std::to_string(needed) + " bytes of RGBA, not " + std::to_string(pixels.Size()));
    }
}

py::bytes ToPng(const py::object& data, int profile) {
    SourceBytes source(data);
    g00kit_info info{};
    Context ctx = OpenWithInfo(source, info);
    // The raw picture: the PNG writer applies the alpha rule itself.
    std::size_t size = 0;
    Released(ctx.get(), [&] { return g00kit_decoded_size(ctx.get(), G00KIT_FMT_RGBA8, &size); });
    std::vector<unsigned char> pixels(size);
    const void* png = nullptr;
    std::size_t pngSize = 0;
    Released(ctx.get(), [&] {
        int code = g00kit_decode_image(ctx.get(), pixels.data(), size, G00KIT_FMT_RGBA8, 0);
        return code != 0 ? code
                         : g00kit_encode_png(ctx.get(), pixels.data(), info.width, info.height, G00KIT_FMT_RGBA8, 0,
                                             profile, &png, &pngSize);
    });
    return {static_cast<const char*>(png), static_cast<py::ssize_t>(pngSize)};
}

py::bytes PicturePng(const py::object& rgba, std::uint32_t width, std::uint32_t height, int profile) {
    SourceBytes pixels(rgba);
    CheckPicture(pixels, width, height);
    Context ctx = NewContext();
    const void* png = nullptr;
    std::size_t pngSize = 0;
    Released(ctx.get(), [&] {
        return g00kit_encode_png(ctx.get(), pixels.Data(), width, height, G00KIT_FMT_RGBA8, 0, profile, &png, &pngSize);
    });
    return {static_cast<const char*>(png), static_cast<py::ssize_t>(pngSize)};
}

py::bytes Encode(const py::object& rgba, std::uint32_t width, std::uint32_t height, int type, const py::object& like,
                 bool fast, bool lossy, bool retile) {
    SourceBytes pixels(rgba);
    CheckPicture(pixels, width, height);
    std::optional<SourceBytes> original;
    if (!like.is_none()) original.emplace(like);
    Context ctx = NewContext();
    g00kit_encode_options options{};
    options.type = type;
    options.parse = fast ? G00KIT_PARSE_FAST : G00KIT_PARSE_OPTIMAL;
    options.lossy = lossy ? 1 : 0;
    options.retile = retile ? 1 : 0;
    const void* encoded = nullptr;
    std::size_t encodedSize = 0;
    Released(ctx.get(), [&] {
        if (!original) {
            return g00kit_encode(ctx.get(), pixels.Data(), width, height, G00KIT_FMT_RGBA8, 0, &options, &encoded,
                                 &encodedSize);
        }
        int code = g00kit_set_buffer(ctx.get(), original->Data(), original->Size());
        return code != 0 ? code
                         : g00kit_encode_like(ctx.get(), pixels.Data(), width, height, G00KIT_FMT_RGBA8, 0, &options,
                                              &encoded, &encodedSize);
    });
    return {static_cast<const char*>(encoded), static_cast<py::ssize_t>(encodedSize)};
}

}  // namespace

PYBIND11_MODULE(_g00kit, m) {
    m.doc() = "The C interface of g00kit; use the package g00kit, which wraps it.";

    // Failures become g00kit.Error(reason, code), the class the package
    // defines; it is looked up when raised, so the module keeps none.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Failure& failure) {
            py::object error = py::module_::import("g00kit").attr("Error");
            py::object instance = error(failure.reason, failure.code);
            PyErr_SetObject(error.ptr(), instance.ptr());
        }
    });

    m.attr("VERSION") = py::make_tuple(G00KIT_VERSION_MAJOR, G00KIT_VERSION_MINOR, G00KIT_VERSION_PATCH);
    m.def(
        "strerror", [](int code) { return std::string(g00kit_strerror(code)); }, py::arg("code"),
        "The C interface's text for an error code.");

    py::class_<Image>(m, "Image", py::buffer_protocol(),
                      "A decoded picture: rows top-down, 4 bytes a pixel (red, green, blue, alpha).")
        .def_readonly("type", &Image::type, "The source's type: 0 full colour, 1 paletted, 2 composite.")
        .def_readonly("width", &Image::width, "Width in pixels.")
        .def_readonly("height", &Image::height, "Height in pixels.")
        .def_readonly("rgba", &Image::rgba, "The pixels as bytes, width * height * 4 of them.")
        .def("to_pil", &ToPil, "A new RGBA PIL.Image.Image of the pixels (Pillow must be installed).")
        .def("__repr__",
             [](const Image& image) {
                 return "<g00kit.Image type " + std::to_string(image.type) + ", " + std::to_string(image.width) +
                        " x " + std::to_string(image.height) + ">";
             })
        .def_buffer([](Image& image) {
            // Read-only, shaped (height, width, 4): numpy.asarray(image)
            // views the bytes in place.
            const auto width = static_cast<py::ssize_t>(image.width);
            const auto height = static_cast<py::ssize_t>(image.height);
            return py::buffer_info(BytesData(image.rgba), 1, py::format_descriptor<std::uint8_t>::format(), 3,
                                   {height, width, py::ssize_t{4}}, {width * 4, py::ssize_t{4}, py::ssize_t{1}}, true);
        });

    m.def("info", &GetInfo, py::arg("data"), "(type, width, height, region count, part count) of a source.");
    m.def("decode", &Decode, py::arg("data"), py::arg("alpha_rule") = false,
          "The source's picture; with alpha_rule, a picture whose every alpha is 0 comes out opaque.");
    m.def("layout", &Layout, py::arg("data"),
          "A composite's ((canvas width, height), [(x1, y1, x2, y2, origin x, origin y, part)...],"
          " [(used, alias of, width, height, block count)...]).");
    m.def("cuts", &Cuts, py::arg("data"), py::arg("parts"), py::arg("alpha_rule") = false,
          "The pictures of the given part entries of a composite.");
    m.def("canvas", &Canvas, py::arg("data"), py::arg("regions") = py::none(), py::arg("alpha_rule") = false,
          "A composite's canvas with the regions' cuts drawn at their places (all regions for None).");
    m.def("to_png", &ToPng, py::arg("data"), py::arg("profile"), "A source's picture as a PNG file.");
    m.def("picture_png", &PicturePng, py::arg("rgba"), py::arg("width"), py::arg("height"), py::arg("profile"),
          "An RGBA picture as a PNG file.");
    m.def("encode", &Encode, py::arg("rgba"), py::arg("width"), py::arg("height"), py::arg("type"), py::arg("like"),
          py::arg("fast"), py::arg("lossy"), py::arg("retile") = false,
          "An RGBA picture as a new source, or like an original one.");
    m.attr("PNG_PROFILES") = py::dict(py::arg("compat") = static_cast<int>(G00KIT_PNG_COMPAT),
                                      py::arg("fast") = static_cast<int>(G00KIT_PNG_FAST),
                                      py::arg("small") = static_cast<int>(G00KIT_PNG_SMALL));
    m.attr("TYPE_AUTO") = static_cast<int>(G00KIT_TYPE_AUTO);
}
