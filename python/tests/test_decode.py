"""Reading sources: the golden table through the package, the errors, the
buffer protocol, and threads."""

from __future__ import annotations

import concurrent.futures
import threading

import numpy
import pytest

import g00kit
from conftest import CODES, PROJECT, crc, golden_rows

ROWS = golden_rows()


def rule(rgba: numpy.ndarray) -> numpy.ndarray:
    """The writers' alpha rule: a picture whose every alpha is 0 is opaque."""
    if rgba.size and not rgba[..., 3].any():
        rgba = rgba.copy()
        rgba[..., 3] = 255
    return rgba


@pytest.mark.parametrize("row", ROWS, ids=[row.source for row in ROWS])
def test_golden_table(row):
    """Every sample, fuzz seed and regression input gives the same code,
    size and pixels as the conversion's own road (the table's BMP pixels
    are bottom-up BGRA as decoded, its PNG pixels top-down RGBA after the
    alpha rule)."""
    data = (PROJECT / row.source).read_bytes()
    expected = CODES[row.bmp]
    if expected != 0:
        with pytest.raises(g00kit.Error) as raised:
            g00kit.decode(data)
        assert raised.value.code == expected, raised.value.reason
        assert raised.value.reason
        return
    picture = g00kit.decode(data)
    assert f"{picture.width}x{picture.height}" == row.size
    assert picture.type == int(row.type)
    pixels = numpy.asarray(picture)
    assert crc(pixels[::-1, :, [2, 1, 0, 3]].tobytes()) == row.bmp_pixels
    if row.png == "Ok":
        assert crc(rule(pixels).tobytes()) == row.png_pixels
        assert crc(g00kit._g00kit.decode(data, alpha_rule=True).rgba) == row.png_pixels
    facts = g00kit.info(data)
    assert (facts.type, facts.width, facts.height) == (picture.type, picture.width, picture.height)


def test_image_record(samples):
    data = samples["composite_faces.g00"]
    picture = g00kit.decode(data)
    facts = g00kit.info(data)
    assert facts.type == 2 and facts.regions >= 1 and facts.parts >= 1
    assert len(picture.rgba) == picture.width * picture.height * 4
    assert isinstance(picture.rgba, bytes)
    assert "96 x 160" in repr(picture)
    assert g00kit.info(samples["fullcolour_badge.g00"]) == g00kit.Info(0, 64, 64, 0, 0)


def test_buffer_protocol_shares_the_pixels(samples):
    picture = g00kit.decode(samples["paletted_badge.g00"])
    array = numpy.asarray(picture)
    assert array.shape == (picture.height, picture.width, 4) and array.dtype == numpy.uint8
    assert not array.flags.writeable
    # The same memory as the bytes object: no copy was made.
    assert array.ctypes.data == numpy.frombuffer(picture.rgba, numpy.uint8).ctypes.data
    del picture
    assert array.tobytes() == bytes(array)  # the array keeps the pixels alive
    view = memoryview(g00kit.decode(samples["fullcolour_badge.g00"]))
    assert view.readonly and view.shape == (64, 64, 4) and view.format == "B"


def test_to_pil_gives_the_raw_pixels(samples):
    picture = g00kit.decode(samples["composite_scene.g00"])
    image = picture.to_pil()
    assert image.mode == "RGBA" and image.size == (picture.width, picture.height)
    assert image.tobytes() == picture.rgba


SAMPLE = (PROJECT / "samples" / "fullcolour_landscape.g00").read_bytes()
COMPOSITE = (PROJECT / "samples" / "composite_faces.g00").read_bytes()

# (what, source, code, whether the headers alone tell: info refuses too)
REFUSALS = [
    ("empty", b"", 1, True),
    ("headers only", SAMPLE[:13], 1, True),
    ("stream cut short", SAMPLE[: len(SAMPLE) // 2], 1, False),
    ("composite cut short", COMPOSITE[:200], 1, True),
    ("type 3", b"\x03" + SAMPLE[1:], 2, True),
    ("zero width", SAMPLE[:1] + b"\x00\x00" + SAMPLE[3:], 1, True),
]


@pytest.mark.parametrize("data, code, by_headers", [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS])
def test_refusals(data, code, by_headers):
    for call in (g00kit.decode, g00kit.info) if by_headers else (g00kit.decode,):
        with pytest.raises(g00kit.Error) as raised:
            call(data)
        assert raised.value.code == code
        assert isinstance(raised.value, ValueError)
        assert str(raised.value) == raised.value.reason and raised.value.reason


def test_composite_calls_refuse_other_types(samples):
    for call in (g00kit.cuts, g00kit.canvas, g00kit.regions):
        with pytest.raises(g00kit.Error) as raised:
            call(samples["fullcolour_badge.g00"])
        assert raised.value.code == 8


def test_any_buffer_of_bytes_is_a_source(samples):
    data = samples["paletted_badge.g00"]
    expected = g00kit.decode(data).rgba
    for source in (bytearray(data), memoryview(data), numpy.frombuffer(data, numpy.uint8)):
        assert g00kit.decode(source).rgba == expected
    with pytest.raises(TypeError):
        g00kit.decode("fullcolour_badge.g00")
    with pytest.raises(TypeError):
        g00kit.decode(numpy.zeros(8, numpy.uint16))


def decode_and_encode(data: bytes) -> tuple:
    picture = g00kit.decode(data)
    return picture.rgba, g00kit.encode(picture, fast=True), g00kit.encode(picture, like=data, fast=True)


def test_two_threads_decode_alike(samples):
    """Two threads decoding and encoding all samples at once get what one
    thread gets."""
    expected = {name: decode_and_encode(data) for name, data in samples.items()}
    start = threading.Barrier(2)

    def work(_):
        start.wait()
        results = {}
        for _round in range(10):
            for name, data in samples.items():
                results[name] = decode_and_encode(data)
                assert g00kit.to_png(data)
        return results

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        for results in pool.map(work, range(2)):
            assert results == expected
