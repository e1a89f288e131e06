"""The Pillow plugin: opening, saving, the round trip of an edit, and the
check that claims files."""

from __future__ import annotations

import io

import pytest
from PIL import Image, ImageDraw, UnidentifiedImageError

import g00kit
import g00kit.pil
from conftest import PROJECT, SAMPLES, read


@pytest.mark.parametrize("path", SAMPLES, ids=[path.name for path in SAMPLES])
def test_open_gives_the_picture(path):
    data = read(path)
    picture = g00kit.decode(data)
    with Image.open(path) as image:
        assert image.format == "G00" and image.mode == "RGBA"
        assert image.size == (picture.width, picture.height)
        assert image.info["g00kit_type"] == picture.type
        assert image.tobytes() == picture.rgba
        if picture.type == 2:
            assert image.info["cuts"] == g00kit.regions(data)
        else:
            assert "cuts" not in image.info
    # From a stream as well, whatever its name.
    with Image.open(io.BytesIO(data)) as image:
        assert image.tobytes() == picture.rgba


@pytest.mark.parametrize("name", ["fullcolour_landscape.g00", "paletted_badge.g00", "composite_faces.g00"])
def test_edit_round_trip_like_the_original(tmp_path, name):
    """open -> edit -> save(like=...) -> open gives the edit, in the
    original's type and layout."""
    original = PROJECT / "samples" / name
    with Image.open(original) as image:
        edited = image.copy()
    # A box in a colour the picture already has, so that a paletted source
    # can still hold it.
    ImageDraw.Draw(edited).rectangle((2, 2, 9, 7), fill=edited.getpixel((0, 0)))
    saved = tmp_path / name
    edited.save(saved, like=original)
    with Image.open(saved) as again:
        assert again.tobytes() == edited.tobytes()
        assert again.info["g00kit_type"] == g00kit.info(read(original)).type
    if "composite" in name:
        assert g00kit.regions(read(saved)) == g00kit.regions(read(original))
    # The same as the package's own call, with the original as bytes.
    assert read(saved) == g00kit.encode(edited, like=read(original))


@pytest.mark.parametrize("name, kind", [("paletted_badge.g00", 1), ("paletted_badge.g00", 2), ("fullcolour_badge.g00", 0)])
def test_save_type(samples, name, kind):
    with Image.open(io.BytesIO(samples[name])) as image:
        target = io.BytesIO()
        image.save(target, format="G00", type=kind, fast=True)
    assert g00kit.info(target.getvalue()).type == kind
    assert g00kit.decode(target.getvalue()).rgba == g00kit.decode(samples[name]).rgba


def test_save_passes_lossy_and_retile_on(samples):
    """``lossy`` and ``retile`` reach the encoder: a paletted picture with
    alpha becomes type 0 only with ``lossy``, and an emptied block of a
    composite goes only with ``retile``, as g00kit.encode does them."""
    with Image.open(io.BytesIO(samples["paletted_badge.g00"])) as image:
        with pytest.raises(g00kit.Error):
            image.save(io.BytesIO(), format="G00", type=0)
        target = io.BytesIO()
        image.save(target, format="G00", type=0, lossy=True)
        assert target.getvalue() == g00kit.encode(image, type=0, lossy=True)
    original = samples["composite_faces.g00"]
    with Image.open(io.BytesIO(original)) as image:
        edited = image.copy()
    ImageDraw.Draw(edited).rectangle((0, 0, 31, 15), fill=(0, 0, 0, 0))
    saved = {}
    for retile in (False, True):
        target = io.BytesIO()
        edited.save(target, format="G00", like=original, retile=retile)
        saved[retile] = target.getvalue()
        assert saved[retile] == g00kit.encode(edited, like=original, retile=retile)
    assert len(saved[True]) < len(saved[False])


def test_save_by_name(tmp_path, samples):
    with Image.open(io.BytesIO(samples["fullcolour_badge.g00"])) as image:
        # The extension chooses the format.
        image.save(tmp_path / "badge.g00")
        assert g00kit.decode(read(tmp_path / "badge.g00")).rgba == image.tobytes()
        image.convert("RGB").save(tmp_path / "badge.G00")
        assert g00kit.info(read(tmp_path / "badge.G00")).type == 0


def png_bytes() -> bytes:
    target = io.BytesIO()
    Image.new("RGBA", (3, 2), (1, 2, 3, 4)).save(target, format="PNG")
    return target.getvalue()


BADGE = (PROJECT / "samples" / "fullcolour_badge.g00").read_bytes()

# (what, first bytes, claimed by the check)
PREFIXES = [
    ("full-colour sample", BADGE[:16], True),
    ("paletted sample", (PROJECT / "samples" / "paletted_badge.g00").read_bytes()[:16], True),
    ("composite sample", (PROJECT / "samples" / "composite_faces.g00").read_bytes()[:16], True),
    ("short", BADGE[:12], False),
    ("type 3", b"\x03" + BADGE[1:16], False),
    ("zero width", b"\x00\x00\x00" + BADGE[3:16], False),
    ("unpacked size below the picture", BADGE[:9] + b"\x00\x01\x00\x00" + BADGE[13:16], False),
    ("composite without regions", b"\x02\x10\x00\x10\x00" + bytes(11), False),
    ("zeros", bytes(16), False),
    ("PNG", png_bytes()[:16], False),
]


@pytest.mark.parametrize("prefix, claimed", [(p, c) for _, p, c in PREFIXES], ids=[w for w, _, _ in PREFIXES])
def test_accept_check(prefix, claimed):
    assert g00kit.pil._accept(prefix) is claimed


def test_false_claims_fall_through(tmp_path):
    # Headers that pass the check over a stream that does not decode: no
    # plugin takes it, and Pillow says so as for any unknown file.
    broken = tmp_path / "broken.g00"
    broken.write_bytes(BADGE[:13] + bytes(4))
    assert g00kit.pil._accept(broken.read_bytes()[:16])
    with pytest.raises(UnidentifiedImageError):
        Image.open(broken)
    # Another format's file named .g00 opens as what it is.
    other = tmp_path / "picture.g00"
    other.write_bytes(png_bytes())
    with Image.open(other) as image:
        assert image.format == "PNG"


def test_huge_pictures_are_refused_before_decoding(monkeypatch):
    # 160 x 120 is more than twice the limit: Pillow's error, not a decode.
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 4000)
    decoded = []
    monkeypatch.setattr(g00kit, "decode", lambda data: decoded.append(data))
    with pytest.raises(Image.DecompressionBombError):
        Image.open(PROJECT / "samples" / "fullcolour_landscape.g00")
    assert not decoded


def test_register_twice_is_harmless():
    count = Image.ID.count("G00")
    g00kit.pil.register()
    assert Image.ID.count("G00") == count == 1
    assert Image.ID[-1] == "G00" or Image.ID.index("G00") > Image.ID.index("PNG")
    assert Image.EXTENSION[".g00"] == "G00" and Image.MIME["G00"] == "image/x-g00"
