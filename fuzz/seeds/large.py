#!/usr/bin/env python3
"""Seeds of realistic large inputs for the fuzz targets' long runs.

    fuzz/seeds/large.py OUTDIR

Writes OUTDIR/<target>/<name> for the targets whose inputs can be large: a host event of
1 MiB, the answer to a credential form of 1,000 fields, and a statistics report of 100,000
routes. libFuzzer starts from what it is given; without such seeds it grows inputs a few
bytes at a time and never reaches the sizes the module really meets. Generated rather
than kept in the sources: together they are megabytes.
"""
import json
import os
import sys

MIB = 1 << 20


def large_event():
    # A valid event of about 1 MiB: an unknown handler with one long value.
    head = '<wdguiEvent id="unknown_OnPress"><textbox id="t" value="'
    tail = '"/></wdguiEvent>'
    return head + "v" * (MIB - len(head) - len(tail)) + tail


def form_answer(fields):
    # What a host sends back for a credential form of `fields` text fields.
    rows = "".join(
        '<textbox id="field%d" value="value %d"/>' % (i, i) for i in range(fields)
    )
    return '<wdguiEvent id="credential_ok_btn_OnPress">' + rows + "</wdguiEvent>"


def route_report(routes):
    # A scenario that starts the plug-in, connects and sends one report of `routes` routes.
    secure = [
        {"network": "10.%d.%d.0" % (i // 256 % 256, i % 256), "subnet": "255.255.255.0"}
        for i in range(routes)
    ]
    steps = [
        {"host": "register", "cmdline": ""},
        {"host": "start"},
        {"vpn": "state", "state": 1, "sub": 0, "text": "Connected"},
        {
            "vpn": "stats",
            "values": {"State": "Connected", "TimeConnected": "00:00:01"},
            "secure_routes": secure,
            "applied": {"secure_v4": 65535, "secure_v6": 0, "nonsecure_v4": 0, "nonsecure_v6": 0},
        },
        {"host": "stop", "reason": 2},
        {"host": "wait_stop"},
    ]
    return "\n".join(json.dumps(s, separators=(",", ":")) for s in steps) + "\n"


def write(outdir, target, name, text, prefix=b""):
    folder = os.path.join(outdir, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(prefix + text.encode("utf-8"))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    event, form = large_event(), form_answer(1000)
    # fuzz_module_event: byte 0 names the rig's scene (1: connected, the first prompt kind).
    write(out, "fuzz_module_event", "large-event", event, b"\x01")
    write(out, "fuzz_module_event", "form-1000-fields", form, b"\x01")
    write(out, "fuzz_xml_event", "large-event", event)
    write(out, "fuzz_xml_event", "form-1000-fields", form)
    write(out, "fuzz_scenario", "report-100000-routes", route_report(100000))


if __name__ == "__main__":
    main()
