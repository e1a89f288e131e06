"""Pillow support for g00 sources: ``import g00kit.pil`` once, then::

    from PIL import Image
    im = Image.open("bg01.g00")          # RGBA; a composite's stacked picture
    im.info["g00kit_type"]               # 0, 1 or 2
    im.info["cuts"]                      # a composite's regions (g00kit.Region)
    im.save("bg01_new.g00", like=open("bg01.g00", "rb").read())
    im.save("sprite.g00", type=1)        # type "auto" (default), 0, 1 or 2

Opening decodes the whole source (the format has no signature; see below).
Save options: ``like`` (the original source, as bytes or a path: update
mode, which keeps its type and layout and changes only the pixels),
``type``, ``fast`` (a quick greedy parse in place of the optimal one),
``lossy`` (type 0 may drop alpha) and ``retile`` (with ``like``, a
composite's parts tiled anew), as :func:`g00kit.encode` takes them.

The format has no signature. The check on the first bytes claims a file
only when its header is that of a source of some picture, and opening reads
the whole source through g00kit, so anything g00kit refuses is passed on to
Pillow's other plugins; the plugin is registered after all of Pillow's own.
Files whose name ends in ".g00" are saved in this format.
"""

from __future__ import annotations

import os
from typing import IO, Any, Tuple

from PIL import Image, ImageFile

import g00kit

FORMAT = "G00"
MIME = "image/x-g00"
EXTENSION = ".g00"

# Pictures of 2^26 pixels or more are refused by g00kit anyway.
_MAX_PIXELS = 1 << 26


def _u16(prefix: bytes, offset: int) -> int:
    return prefix[offset] | prefix[offset + 1] << 8


def _u32(prefix: bytes, offset: int) -> int:
    return int.from_bytes(prefix[offset : offset + 4], "little")


def _accept(prefix: bytes) -> bool:
    """Whether the first bytes (Pillow passes 16) can start a g00 source.

    Types 0 and 1: the type byte, a width and height of at least 1 and a
    picture below the size limit, then the unpacked size of the LZ stream,
    which must hold the picture (4 bytes a pixel for type 0; for type 1 a
    palette count and one index a pixel). Type 2: a region count of 1 to
    65535 (every composite g00kit writes has one).
    """
    if len(prefix) < 13:
        return False
    kind = prefix[0]
    if kind in (0, 1):
        width, height = _u16(prefix, 1), _u16(prefix, 3)
        if width == 0 or height == 0 or width * height >= _MAX_PIXELS:
            return False
        unpacked = _u32(prefix, 9)
        needed = width * height * 4 if kind == 0 else 2 + width * height
        return needed <= unpacked
    if kind == 2:
        return 1 <= _u32(prefix, 5) <= 0xFFFF
    return False


class G00ImageFile(ImageFile.ImageFile):
    """A g00 source opened by Pillow: an RGBA picture, decoded on load."""

    format = FORMAT
    format_description = "g00 game image"

    def _open(self) -> None:
        data = self.fp.read()
        try:
            # Decoded whole here, not on load: without a signature, only a
            # source that decodes is surely one, and a false claim must
            # fail now for Pillow to try its next plugin.
            facts = g00kit.info(data)
        except g00kit.Error as error:
            raise SyntaxError(f"not a g00 source: {error.reason}") from error
        # Pillow's guard against huge pictures, before the memory is taken
        # (Pillow itself would look only after this returns).
        bomb_check = getattr(Image, "_decompression_bomb_check", None)
        if bomb_check is not None:
            bomb_check((facts.width, facts.height))
        try:
            picture = g00kit.decode(data)
            table = g00kit.regions(data) if picture.type == 2 else None
        except g00kit.Error as error:
            raise SyntaxError(f"not a g00 source: {error.reason}") from error
        self.mode = "RGBA"
        self._size = (picture.width, picture.height)
        self.info["g00kit_type"] = picture.type
        if table is not None:
            self.info["cuts"] = table
        self.tile = [("G00KIT", (0, 0) + self.size, 0, (picture,))]


class _Decoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        (picture,) = self.args
        self.set_as_raw(picture.rgba, "RGBA")
        return -1, 0


def _save(im: Image.Image, fp: IO[bytes], filename: Any) -> None:
    options = im.encoderinfo
    like = options.get("like")
    if isinstance(like, (str, os.PathLike)):
        with open(like, "rb") as original:
            like = original.read()
    data = g00kit.encode(
        im,
        type=options.get("type", "auto"),
        like=like,
        fast=bool(options.get("fast", False)),
        lossy=bool(options.get("lossy", False)),
        retile=bool(options.get("retile", False)),
    )
    fp.write(data)


def register() -> None:
    """Registers the format with Pillow (done on import; harmless twice)."""
    if FORMAT in Image.OPEN:
        return
    # After every plugin of Pillow's own, so that a file another format
    # claims by its signature never reaches the weaker check here.
    Image.init()
    Image.register_open(FORMAT, G00ImageFile, _accept)
    Image.register_decoder("G00KIT", _Decoder)
    Image.register_save(FORMAT, _save)
    Image.register_extension(FORMAT, EXTENSION)
    Image.register_mime(FORMAT, MIME)


register()
