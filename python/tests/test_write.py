"""Writing: PNG files, cuts and canvases, and sources, each against what
the command-line tool makes of the same input."""

from __future__ import annotations

import io

import numpy
import pytest
from PIL import Image

import g00kit
from conftest import PROJECT, read, run_cli
from test_decode import rule


def png_pixels(data: bytes) -> bytes:
    """The PNG's pixels as 8-bit RGBA, whatever its colour type."""
    with Image.open(io.BytesIO(data)) as image:
        assert image.format == "PNG"
        return image.convert("RGBA").tobytes()


@pytest.mark.parametrize("profile", ["fast", "small", "compat"])
def test_to_png_profiles_hold_the_picture(samples, profile):
    for name, data in samples.items():
        png = g00kit.to_png(data, profile=profile)
        assert png_pixels(png) == rule(numpy.asarray(g00kit.decode(data))).tobytes(), name


def test_to_png_refusals(samples):
    with pytest.raises(ValueError, match="unknown PNG profile"):
        g00kit.to_png(samples["fullcolour_badge.g00"], profile="best")
    with pytest.raises(g00kit.Error) as raised:
        g00kit.to_png(b"\x00")
    assert raised.value.code == 1


@pytest.mark.parametrize("name", ["composite_faces.g00", "composite_scene.g00"])
def test_cuts_and_canvas_as_the_tool_writes_them(tmp_path, name):
    source = PROJECT / "samples" / name
    data = read(source)
    table = g00kit.regions(data)
    cuts = g00kit.cuts(data)
    assert cuts and all(table[r].part == cut.part for cut in cuts for r in cut.regions)

    run_cli("convert", "-q", "--cuts", "-o", str(tmp_path / "cuts"), str(source))
    written = sorted(png_pixels(read(path)) for path in (tmp_path / "cuts").glob("*_cut*.png"))
    ours = sorted(rule(numpy.asarray(cut.image)).tobytes() for cut in cuts)
    assert ours == written

    chosen = [0, len(table) - 1]
    picks = ",".join(str(index) for index in chosen)
    run_cli("convert", "-q", "--canvas", "-o", str(tmp_path / "all"), str(source))
    run_cli("convert", "-q", "--canvas", "--cut", picks, "-o", str(tmp_path / "some"), str(source))
    for folder, regions in (("all", None), ("some", chosen)):
        (written,) = (tmp_path / folder).glob("*.png")
        picture = g00kit.canvas(data, regions)
        assert rule(numpy.asarray(picture)).tobytes() == png_pixels(read(written)), folder
    with pytest.raises(g00kit.Error) as raised:
        g00kit.canvas(data, [len(table)])
    assert raised.value.code == 6


# (sample, the tool's options, encode's keywords); "like" is the sample.
PARITY = [
    ("fullcolour_badge.g00", [], {}),
    ("paletted_badge.g00", [], {}),
    ("composite_faces.g00", [], {}),
    ("composite_faces.g00", ["--fast"], {"fast": True}),
    ("paletted_badge.g00", ["-t", "2"], {"type": 2}),
    ("fullcolour_landscape.g00", ["--like"], {"like": True}),
    ("composite_scene.g00", ["--like"], {"like": True}),
    ("composite_scene.g00", ["--like", "--fast"], {"like": True, "fast": True}),
]


@pytest.mark.parametrize("name, options, keywords", PARITY)
def test_encode_matches_the_tool(tmp_path, name, options, keywords):
    """The same picture (a PNG the tool wrote, edited) encoded by the tool
    and by the package gives the same bytes."""
    source = PROJECT / "samples" / name
    run_cli("convert", "-q", "-o", str(tmp_path), str(source))
    png = tmp_path / (source.stem + ".png")
    with Image.open(png) as opened:
        picture = opened.convert("RGBA")
    # An edit, so that update mode has pixels to change.
    picture.putpixel((0, 0), (1, 2, 3, 255) if picture.getpixel((0, 0))[3] == 255 else (0, 0, 0, 0))
    picture.save(png)
    arguments = ["encode", "-q", "-o", str(tmp_path / "out")]
    for option in options:
        arguments += [option, str(source)] if option == "--like" else [option]
    run_cli(*arguments, str(png))
    if keywords.get("like"):
        keywords = dict(keywords, like=read(source))
    assert g00kit.encode(picture, **keywords) == read(tmp_path / "out" / (source.stem + ".g00"))


def test_encode_retile_drops_a_block_an_edit_emptied(tmp_path):
    """``retile`` is ``encode --retile``: with the top left 32 x 16 of the
    faces' base emptied, the block there goes, as the tool drops it; without
    it the block stays, and both show the edited picture."""
    source = PROJECT / "samples" / "composite_faces.g00"
    original = read(source)
    picture = g00kit.decode(original)
    rgba = bytearray(picture.rgba)
    for y in range(16):
        start = y * picture.width * 4
        rgba[start : start + 32 * 4] = bytes(32 * 4)
    edited = bytes(rgba)
    size = (picture.width, picture.height)
    kept = g00kit.encode(edited, like=original, size=size)
    retiled = g00kit.encode(edited, like=original, size=size, retile=True)
    assert len(retiled) < len(kept)
    assert g00kit.decode(kept).rgba == edited and g00kit.decode(retiled).rgba == edited
    png = tmp_path / "composite_faces.png"
    Image.frombytes("RGBA", size, edited).save(png)
    run_cli("encode", "-q", "--retile", "--like", str(source), "-o", str(tmp_path / "out"), str(png))
    assert retiled == read(tmp_path / "out" / "composite_faces.g00")


def test_encode_inputs_and_round_trip(samples):
    picture = g00kit.decode(samples["composite_scene.g00"])
    array = numpy.asarray(picture)
    size = (picture.width, picture.height)
    encoded = g00kit.encode(array)
    for image in (picture, picture.to_pil(), bytearray(picture.rgba)):
        assert g00kit.encode(image, size=size if isinstance(image, bytearray) else None) == encoded
    # A view with gaps between its pixels is packed first.
    wide = numpy.zeros((picture.height, picture.width * 2, 4), numpy.uint8)
    wide[:, ::2] = array
    assert g00kit.encode(wide[:, ::2]) == encoded
    assert g00kit.decode(encoded).rgba == picture.rgba
    # A palette picture of Pillow's is turned into RGBA; opaque with 16
    # colours, every type holds it, and "auto" keeps the smallest source.
    paletted = picture.to_pil().convert("RGB").quantize(16)
    chosen = g00kit.encode(paletted)
    assert g00kit.decode(chosen).rgba == paletted.convert("RGBA").tobytes()
    sizes = {kind: len(g00kit.encode(paletted, type=kind)) for kind in (0, 1, 2)}
    assert len(chosen) == min(sizes.values()) and g00kit.info(chosen).type == min(sizes, key=sizes.get)


def test_encode_refusals(samples):
    picture = g00kit.decode(samples["paletted_badge.g00"])
    with pytest.raises(g00kit.Error) as raised:
        g00kit.encode(picture, type=0)
    assert raised.value.code == 2 and raised.value.reason
    assert g00kit.decode(g00kit.encode(picture, type=0, lossy=True)).type == 0
    with pytest.raises(g00kit.Error):
        g00kit.encode(picture, like=samples["fullcolour_badge.g00"])
    with pytest.raises(ValueError, match="takes"):
        g00kit.encode(picture.rgba[:-4], size=(picture.width, picture.height))
    with pytest.raises(ValueError, match="shape"):
        g00kit.encode(numpy.zeros((4, 4, 3), numpy.uint8))
    with pytest.raises(ValueError, match="unknown type"):
        g00kit.encode(picture, type=3)
