#!/usr/bin/python3
"""The length of every function and the data members of every class in src/
and hosts/, read by libclang from the compile databases of configured builds.

    tools/code-size/code_size.py [--lines 80] [--members 20] [--top 10] BUILD...

BUILD: a build folder with compile_commands.json (build/ci-gcc for the Linux
hosts, build/mingw-x64 for the Windows host; the web host's one file is read
with the core's include paths). A function's length runs from the first line
of its declaration to its closing brace; a class's members are its non-static
data members (a nested struct counts once). Prints the longest and the widest,
then every one over a limit; exits 1 when there is one. Needs Debian's
python3-clang-14 (run with /usr/bin/python3).
"""
import argparse
import json
import os
import shlex
import sys

import clang.cindex as ci

ci.Config.set_library_file('/usr/lib/llvm-14/lib/libclang-14.so.1')
K = ci.CursorKind
FUNCTIONS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.FUNCTION_TEMPLATE,
             K.CONVERSION_FUNCTION}
RECORDS = {K.STRUCT_DECL, K.CLASS_DECL, K.CLASS_TEMPLATE, K.UNION_DECL,
           K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
SCOPES = {K.NAMESPACE, K.UNEXPOSED_DECL, K.LINKAGE_SPEC} | RECORDS
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
MINGW = '/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include'
MINGW_FLAGS = ['--target=x86_64-w64-mingw32', '-nostdinc++', '-resource-dir', '/usr/lib/llvm-14/lib/clang/14.0.6',
               '-isystem', MINGW + '/c++', '-isystem', MINGW + '/c++/x86_64-w64-mingw32', '-isystem',
               MINGW + '/c++/backward', '-isystem', '/usr/x86_64-w64-mingw32/include']


def ours(path):
    path = os.path.abspath(path)
    return path.startswith(ROOT + '/src/') or path.startswith(ROOT + '/hosts/')


def arguments(entry):
    words = entry.get('arguments') or shlex.split(entry['command'])
    out, skip = [], False
    for word in words[1:]:
        if skip:
            skip = False
        elif word == '-o':
            skip = True
        elif word != '-c' and word != entry['file'] and not word.startswith('-fdiagnostics') and \
                not word.startswith('-fconcepts-diagnostics'):
            out.append(word)
    return out


class Measure:
    def __init__(self):
        self.functions = {}
        self.records = {}
        self.problems = []

    def walk(self, cursor):
        for child in cursor.get_children():
            where = child.location.file
            if where is None or not ours(where.name):
                continue
            name = os.path.relpath(os.path.abspath(where.name), ROOT)
            if child.kind in FUNCTIONS and child.is_definition():
                key = (name, child.extent.start.line, child.spelling)
                length = child.extent.end.line - child.extent.start.line + 1
                self.functions[key] = max(self.functions.get(key, 0), length)
            if child.kind in RECORDS and child.is_definition():
                key = (name, child.location.line, child.spelling or '(anonymous)')
                count = sum(1 for m in child.get_children() if m.kind == K.FIELD_DECL)
                self.records[key] = max(self.records.get(key, 0), count)
            if child.kind in SCOPES:
                self.walk(child)

    def parse(self, index, path, args, directory):
        os.chdir(directory)
        try:
            unit = index.parse(path, args=args)
        except ci.TranslationUnitLoadError as error:
            self.problems.append(f'{path}: {error}')
            return
        for d in unit.diagnostics:
            if d.severity >= ci.Diagnostic.Fatal:
                self.problems.append(f'{os.path.relpath(path, ROOT)}: {d.spelling}')
                break
        self.walk(unit.cursor)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--lines', type=int, default=80)
    parser.add_argument('--members', type=int, default=20)
    parser.add_argument('--top', type=int, default=10)
    parser.add_argument('builds', nargs='+')
    options = parser.parse_args()
    index = ci.Index.create()
    measure = Measure()
    for build in [os.path.abspath(b) for b in options.builds]:
        database = os.path.join(build, 'compile_commands.json')
        extra = MINGW_FLAGS if 'mingw' in build else []
        seen = set()
        for entry in json.load(open(database)):
            path = os.path.abspath(os.path.join(entry['directory'], entry['file']))
            if path in seen or not path.endswith('.cpp') or not ours(path):
                continue
            seen.add(path)
            measure.parse(index, path, arguments(entry) + extra, entry['directory'])
    # The web host builds with emscripten only; its file needs no more than
    # the core's headers.
    web = os.path.join(ROOT, 'hosts/web/web_host.cpp')
    measure.parse(index, web, ['-std=c++20', '-I', ROOT + '/src', '-I', ROOT + '/hosts'], ROOT)

    functions = sorted(measure.functions.items(), key=lambda kv: -kv[1])
    records = sorted(measure.records.items(), key=lambda kv: -kv[1])
    print(f'{len(functions)} functions, {len(records)} classes and structs')
    for (path, line, name), n in functions[:options.top]:
        print(f'  {n:4d} lines    {path}:{line} {name}')
    for (path, line, name), n in records[:options.top]:
        print(f'  {n:4d} members  {path}:{line} {name}')
    over = [f'function over {options.lines} lines: {p}:{l} {name} ({n})'
            for (p, l, name), n in functions if n > options.lines]
    over += [f'class over {options.members} members: {p}:{l} {name} ({n})'
             for (p, l, name), n in records if n > options.members]
    for line in measure.problems:
        print(f'not read whole: {line}')
    for line in over:
        print(line)
    return 1 if over else 0


if __name__ == '__main__':
    sys.exit(main())
