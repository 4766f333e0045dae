# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the GL calls of a traced run, as `apitrace dump` prints them.

    check_gl_trace.py full|narrow DUMP

The toolkit makes GL calls of its own (its viewport, clears and blits), so
each call that was traced with a backtrace is told apart by its first
frame: the program's own calls come straight from the program's binary.
"""
import re
import sys

CALL = re.compile(r"^(\d+) (\w+)\((.*)\)( = (\S+))?")


def parse(path):
    """The calls in order: [name, arguments text, made by the program (None
    when traced without a backtrace), result]."""
    calls = []
    frames_for = None
    with open(path, encoding="utf-8", errors="replace") as dump:
        for line in dump:
            match = CALL.match(line)
            if match:
                calls.append([match.group(2), match.group(3), None, match.group(5)])
                frames_for = None
            elif line.startswith("Backtrace:") and calls:
                frames_for = calls[-1]
            elif frames_for is not None and frames_for[2] is None and line.strip():
                frame = line.strip()
                if "libepoxy" in frame:
                    continue  # the GL dispatch, whoever called it
                frames_for[2] = bool(re.match(r"^\S*stillframe\S*[:+]", frame))
    return calls


def arguments(text):
    """name = value pairs of a call, values as printed."""
    return dict(re.findall(r"(\w+) = (blob\(\d+\)|[^,(){}]+)", text))


failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def check_full(calls):
    own = [(i, name, arguments(args)) for i, (name, args, mine, _) in enumerate(calls) if mine]
    names = [name for _, name, _ in own]
    expect(own, "no call of the program's own was traced")
    if not own:
        return
    first_own = own[0][0]

    created = [(a.get("type"), calls[i][3]) for i, n, a in own if n == "glCreateShader"]
    expect([t for t, _ in created] == ["GL_FRAGMENT_SHADER", "GL_VERTEX_SHADER"],
           f"shaders created {[t for t, _ in created]}, expected the fragment stage first")
    shaders = [name for _, name in created]
    compiled = [a.get("shader") for _, n, a in own if n == "glCompileShader"]
    attached = [a.get("shader") for _, n, a in own if n == "glAttachShader"]
    expect(compiled == shaders, f"compiled {compiled} of {shaders}, expected the fragment shader first")
    expect(attached == shaders[::-1], f"attached {attached} of {shaders}, expected the vertex shader first")

    parameters = {(a.get("pname"), a.get("param")) for _, n, a in own if n == "glTexParameteri"}
    expect(parameters == {("GL_TEXTURE_MIN_FILTER", "GL_LINEAR"), ("GL_TEXTURE_MAG_FILTER", "GL_LINEAR")},
           f"texture parameters {sorted(parameters)}")
    expect("glGenerateMipmap" not in names, "mipmaps were made")
    uploads = [a for _, n, a in own if n == "glTexImage2D"]
    expected_upload = {"target": "GL_TEXTURE_2D", "level": "0", "internalformat": "GL_RGBA32F", "width": "1920",
                       "height": "1080", "border": "0", "format": "GL_BGRA", "type": "GL_UNSIGNED_BYTE",
                       "pixels": "blob(8294400)"}
    expect(len(uploads) == 1 and all(uploads[0].get(k) == v for k, v in expected_upload.items()),
           f"caption upload {uploads}")

    strips = [(n, a) for _, n, a in own if n in ("glScissor", "glDrawArrays", "glFinish")]
    expected_strips = []
    for y in range(0, 1080, 40):
        expected_strips += [("glScissor", {"x": "0", "y": str(y), "width": "1920", "height": "40"}),
                            ("glDrawArrays", {"mode": "GL_TRIANGLE_STRIP", "first": "0", "count": "4"}),
                            ("glFinish", {})]
    expect(len(strips) == len(expected_strips) and
           all(n == en and all(a.get(k) == v for k, v in ea.items())
               for (n, a), (en, ea) in zip(strips, expected_strips)),
           f"{sum(n == 'glScissor' for n, _ in strips)} strips, not 27 of 1920x40 from y = 0 up, "
           "each drawn and finished")
    uses = [i for i, n, _ in own if n == "glUseProgram"]
    scissors = [i for i, n, _ in own if n == "glScissor"]
    expect(len(uses) == 1 and scissors and uses[0] < scissors[0], "the program is not bound once before the strips")

    for name in ("glViewport", "glClear", "glClearBufferfv"):
        expect(name not in names, f"the program called {name}")
    # The first full-width render only asks for another: the toolkit has
    # presented a full-width frame before the program's first call.
    presented = [i for i, (n, args, _, _) in enumerate(calls[:first_own])
                 if n == "glBlitFramebuffer" and "srcX1 = 1920" in args]
    expect(presented, "the program drew in the first full-width render")


def check_narrow(calls):
    own = [name for name, _, mine, _ in calls if mine]
    expect(not own, f"on a screen 1919 pixels wide the program called {sorted(set(own))}")
    expect(any(name == "glViewport" for name, _, _, _ in calls), "the trace holds no frame of the toolkit's")


def main():
    mode, path = sys.argv[1], sys.argv[2]
    calls = parse(path)
    (check_full if mode == "full" else check_narrow)(calls)
    traced = sum(mine is not None for _, _, mine, _ in calls)
    print(f"{len(calls)} calls, {traced} with a backtrace, "
          f"{sum(bool(mine) for _, _, mine, _ in calls)} of them the program's")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


sys.exit(main())
