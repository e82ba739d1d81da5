#!/usr/bin/env python3
"""Writes the state fuzzer's seed corpus: valid and nearly valid state blocks.

Run from anywhere; the files go to the corpus folder beside this script. Inputs that the
fuzzer found are kept there as well, named found-*.bin.
"""
import pathlib
import struct

MAGIC = 0x21324356
HEADER = '<?xml version="1.0" encoding="UTF-8"?> '

DEFAULTS = [("attack", "0.2000000029802322"), ("dirt", "0.0"), ("master", "0.0"),
            ("release", "0.6000000238418579"), ("shape", "0.0"), ("space", "0.3999999761581421"),
            ("spread", "0.1000000014901161"), ("tone", "100.0"), ("unison", "32.0")]


def params(pairs):
    return "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in pairs)


def block(document, magic=MAGIC, length=None):
    text = document.encode("utf-8")
    return struct.pack("<II", magic, len(text) if length is None else length) + text + b"\0"


fresh = HEADER + "<state>" + params(DEFAULTS) + "</state>"
tone_only = '<state><PARAM id="tone" value="5"/></state>'

seeds = {
    "fresh": block(fresh),
    "set": block(HEADER + "<state>" + params([("attack", "2.5"), ("dirt", "0.75"), ("master", "-3.2"),
                                               ("release", "7.999"), ("shape", "1"), ("space", "0"),
                                               ("spread", "0.001"), ("tone", "1"), ("unison", "64")]) + "</state>"),
    "capitals": block(fresh.replace("<state>", "<STATE>").replace("</state>", "</STATE>")),
    "other-root": block(tone_only.replace("state", "settings")),
    "tone-only": block(tone_only),
    "no-value": block('<state><PARAM id="tone"/><PARAM id="unison" value=""/></state>'),
    "out-of-range": block('<state><PARAM id="unison" value="100"/><PARAM id="master" value="-40"/>'
                          '<PARAM id="attack" value="1e30"/><PARAM id="spread" value="-0.5"/></state>'),
    "off-grid": block('<state><PARAM id="unison" value="10.4"/><PARAM id="spread" value="0.0374"/></state>'),
    "not-a-number": block('<state><PARAM id="tone" value="loud"/><PARAM id="dirt" value="nan"/>'
                          '<PARAM id="shape" value="inf"/></state>'),
    "extra-child": block('<state><PARAM id="volume" value="3"/><KNOB id="dirt" value="0.3" x="y"/>'
                         '<PARAM id="tone" value="5"><PARAM id="space" value="1"/></PARAM></state>'),
    "duplicate": block('<state><PARAM id="tone" value="5"/><PARAM id="tone" value="50"/></state>'),
    "markup": block('<state><!-- note --><![CDATA[<state/>]]><?pi x?><PARAM id="tone" value="&#53;"/>'
                    '<x a="&lt;&amp;&gt;&quot;&apos;">text</x></state>'),
    "utf8": block('<state><PARAM id="tone" value="5" note="Grüße ☃ 🎹"/></state>'),
    "doctype": block('<!DOCTYPE state [<!ENTITY five "5">]><state><PARAM id="tone" value="&five;"/></state>'),
    "nested": block("<state>" + "<a>" * 40 + "</a>" * 40 + "</state>"),
    "unparsed": block('<state><PARAM id="tone" value="5"></state>'),
    "wrong-magic": block(tone_only, magic=MAGIC + 1),
    "length-zero": block(tone_only, length=0),
    "length-top-bit": block(tone_only, length=0x80000000 | len(tone_only)),
    "length-beyond": block(tone_only, length=100000),
    "length-short": block(tone_only, length=30),
    "header-only": struct.pack("<II", MAGIC, 20),
    # Faults of the framework's parser that the processor refuses to reach.
    "instruction-before-text": block('<state><PARAM id="tone" value="5"/><?pi?>text</state>'),
    "ends-in-hex-reference": block('<state><PARAM id="tone" value="5"/>&#x'),
    "unknown-entity-as-markup": block('<state><PARAM id="tone" value="5"/>&<x a="&#x1;"/></state>'),
    "entity-loop": block('<!DOCTYPE state [<!ENTITY a "x&a;">]><state x="&a;"/>'),
    "repeated-attribute": block('<state><PARAM id="master" value="0read" value="0.1"/></state>'),
    "base64-size": block('<state><PARAM id="tone" value="5" base64:x="-1.2"/></state>'),
    "long-exponent": block('<state><PARAM id="attack" value="0.e308000029802322"/></state>'),
}

corpus = pathlib.Path(__file__).resolve().parent / "corpus"
corpus.mkdir(exist_ok=True)

for name, data in seeds.items():
    (corpus / f"{name}.bin").write_bytes(data)
