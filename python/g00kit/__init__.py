"""Read and write g00 game images.

The functions take a source's bytes (``open(path, "rb").read()``) and do
not touch files. Every call stands alone and releases the GIL while it
decodes or encodes, so a thread pool converts a folder on several cores::

    import g00kit
    picture = g00kit.decode(open("bg01.g00", "rb").read())
    picture.width, picture.height, len(picture.rgba)
    picture.to_pil().save("bg01.png")

Failures raise :class:`g00kit.Error`, a :class:`ValueError` that carries
the reason and the code. ``import g00kit.pil`` lets Pillow open and save
g00 files.
"""

from __future__ import annotations

from typing import Any, List, NamedTuple, Optional, Sequence, Tuple, Union

__all__ = [
    "Error",
    "Image",
    "Info",
    "Region",
    "Cut",
    "regions",
    "info",
    "decode",
    "to_png",
    "cuts",
    "canvas",
    "encode",
    "VERSION",
]


class Error(ValueError):
    """A source or picture g00kit refused, or a call it could not make.

    ``reason`` says why, in the C interface's words, and ``code`` is its
    error code (positive: 1 damaged, 2 unsupported, 3 no memory, 4 beyond
    the limits, 6 an invalid argument, 8 a composite's call on another
    type; ``g00kit._g00kit.strerror(code)`` names any code).
    """

    def __init__(self, reason: str, code: int) -> None:
        super().__init__(reason, code)
        self.reason = reason
        self.code = code

    def __str__(self) -> str:
        return self.reason


from . import _g00kit  # noqa: E402  (the module raises Error, defined above)

Image = _g00kit.Image
VERSION: Tuple[int, int, int] = tuple(_g00kit.VERSION)  # type: ignore[assignment]

Source = Union[bytes, bytearray, memoryview]


class Info(NamedTuple):
    """What a source's headers say: its type (0 full colour, 1 paletted,
    2 composite), the picture's size, and for a composite its regions and
    parts (0 for the other types)."""

    type: int
    width: int
    height: int
    regions: int
    parts: int


def info(data: Source) -> Info:
    """The type, size, region and part counts of a source."""
    return Info(*_g00kit.info(data))


def decode(data: Source) -> Image:
    """Decodes a source into an :class:`Image`.

    The picture's rows run top-down, 4 bytes a pixel in the order red,
    green, blue, alpha, with the source's alpha as it is (a picture whose
    every alpha is 0 stays so; colour under alpha 0 is kept). A composite
    gives its stacked picture, the parts one under the other. The image
    supports the buffer protocol: ``numpy.asarray(image)`` is a read-only
    array of shape (height, width, 4) over the same memory.
    """
    return _g00kit.decode(data)


class Region(NamedTuple):
    """A composite's region: its rectangle on the canvas, corners included
    (x1, y1 to x2, y2), its origin, and the part entry it shows (-1 for
    none)."""

    x1: int
    y1: int
    x2: int
    y2: int
    origin_x: int
    origin_y: int
    part: int


class Cut(NamedTuple):
    """One part of a composite as a picture of its own: the part entry's
    index, the regions that show it and its picture (transparent black where
    no block lies)."""

    part: int
    regions: Tuple[int, ...]
    image: Image


def regions(data: Source) -> List[Region]:
    """A composite's regions in table order (:class:`Region`);
    :class:`Error` for the other types."""
    _canvas, table, _parts = _g00kit.layout(data)
    return [Region(*entry) for entry in table]


def cuts(data: Source) -> List[Cut]:
    """A composite's cuts, as ``g00kit convert --cuts`` writes them: one
    :class:`Cut` for each part (an entry that repeats an earlier entry's
    part gives none), in the order of the part index."""
    _canvas, table, parts = _g00kit.layout(data)
    chosen = [index for index, part in enumerate(parts) if part[0] and part[1] < 0]
    shown = {index: tuple(r for r, entry in enumerate(table) if entry[6] == index) for index in chosen}
    pictures = _g00kit.cuts(data, chosen)
    return [Cut(index, shown[index], picture) for index, picture in zip(chosen, pictures)]


def canvas(data: Source, regions: Optional[Sequence[int]] = None) -> Image:
    """A composite's canvas with the cut of each region drawn at its
    place, as ``g00kit convert --canvas`` draws it: every region in table
    order, or those of ``regions`` (indexes) in their order."""
    chosen = None if regions is None else [int(index) for index in regions]
    return _g00kit.canvas(data, chosen)


def _profile(profile: str) -> int:
    try:
        return _g00kit.PNG_PROFILES[profile]
    except (KeyError, TypeError):
        names = ", ".join(sorted(_g00kit.PNG_PROFILES))
        raise ValueError(f"unknown PNG profile {profile!r} (one of {names})") from None


def to_png(data: Source, profile: str = "fast") -> bytes:
    """A source's picture as a PNG file, the same as ``g00kit convert
    --png PROFILE`` writes: ``"fast"`` (default), ``"small"`` or
    ``"compat"``. The PNG carries the time of writing (or
    ``SOURCE_DATE_EPOCH``), so two runs differ in that chunk only."""
    return _g00kit.to_png(data, _profile(profile))


def _picture(image: Any, size: Optional[Tuple[int, int]]) -> Tuple[Any, int, int]:
    """(RGBA bytes or buffer, width, height) of what encode accepts."""
    if isinstance(image, Image):
        return image.rgba, image.width, image.height
    if size is not None:
        width, height = (int(side) for side in size)
        return image, width, height
    if hasattr(image, "im") and hasattr(image, "mode") and hasattr(image, "tobytes"):
        # A Pillow image, in any mode Pillow can turn into RGBA.
        picture = image if image.mode == "RGBA" else image.convert("RGBA")
        return picture.tobytes(), picture.width, picture.height
    view = memoryview(image)
    if view.ndim != 3 or view.shape[2] != 4 or view.itemsize != 1:
        raise ValueError("an array picture must have the shape (height, width, 4) of bytes; "
                         f"this one has {view.shape} of {view.itemsize}-byte items")
    if not view.c_contiguous:
        view = memoryview(view.tobytes()).cast("B", view.shape)
    return view, view.shape[1], view.shape[0]


_TYPES = {"auto": -1, 0: 0, 1: 1, 2: 2, "0": 0, "1": 1, "2": 2}


def encode(
    image: Any,
    type: Union[str, int] = "auto",
    like: Optional[Source] = None,
    fast: bool = False,
    *,
    size: Optional[Tuple[int, int]] = None,
    lossy: bool = False,
    retile: bool = False,
) -> bytes:
    """A picture as a g00 source, as ``g00kit encode`` writes it.

    ``image`` is a Pillow image (any mode; converted to RGBA), an array of
    shape (height, width, 4) of bytes (numpy or any buffer), a
    :class:`g00kit.Image`, or RGBA bytes (rows top-down) with their
    ``size=(width, height)``.

    ``type`` is ``"auto"`` (every type that holds the picture exactly is
    written and the smallest source kept: type 0 needs every alpha 255,
    type 1 at most 256 colours, type 2 holds any) or 0, 1, 2 to force one;
    a type that cannot hold the picture exactly raises :class:`Error`
    (``lossy`` lets type 0 drop alpha). ``like`` is the original source for update mode: the new
    source keeps its type, layout and every field, and only the pixels
    change (the picture must have the original's size). ``retile`` (with
    ``like``, as ``encode --retile``) tiles every part of a composite anew
    on its 8-pixel grid, covering exactly its pixels that are not
    transparent black, so that a block an edit emptied is dropped; without
    it the original's blocks stay. ``fast`` takes a quick greedy parse in
    place of the optimal one.

    Every source is decoded again and compared with the picture before it
    is returned.
    """
    if type not in _TYPES:
        raise ValueError(f"unknown type {type!r} (\"auto\", 0, 1 or 2)")
    pixels, width, height = _picture(image, size)
    return _g00kit.encode(pixels, width, height, _TYPES[type], like, bool(fast), bool(lossy), bool(retile))
