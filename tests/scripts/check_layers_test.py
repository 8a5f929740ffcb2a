#!/usr/bin/env python3
"""The layer check on small trees: what it lets through and what it names."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(CHECKOUT, "scripts"))
import check_layers  # noqa: E402  (found through the path above)

TABLE = """
layer host      host
layer app       src/app
layer features  src/features   # the rooms
layer core      src/core
never src/features/viewer  src/features/library
"""


def tree(files):
    """A checkout in a temporary folder holding `files` (path: text)."""
    root = tempfile.TemporaryDirectory()
    for path, text in files.items():
        full = os.path.join(root.name, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return root


def problems(files, table=TABLE):
    with tree(files) as root:
        path = os.path.join(root, "layers.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(table)
        return check_layers.check(root, check_layers.read_table(path))


BASE = {
    "src/core/log.h": "",
    "src/features/library/library.h": "",
    "src/features/viewer/viewer.h": "",
    "src/features/viewer/viewer_parts.h": "",
    "src/app/app_main.h": "",
    "host/host_channels.h": "",
}


class CheckLayers(unittest.TestCase):
    def test_includes_that_point_down_or_sideways_pass(self):
        cases = {
            "down": ("src/features/library/library.cpp", '#include "core/log.h"\n'),
            "same feature": ("src/features/library/library.cpp", '#include "features/library/library.h"\n'),
            "another feature": ("src/features/library/library.cpp", '#include "features/viewer/viewer.h"\n'),
            "own folder by bare name": ("src/features/viewer/viewer.cpp", '#include "viewer_parts.h"\n'),
            "host reaches the app": ("host/main.cpp", '#include "app/app_main.h"\n#include "host_channels.h"\n'),
            "system headers": ("src/core/log.cpp", "#include <QString>\n#include <vector>\n"),
            "generated file": ("src/core/log.cpp", '#include "log.moc"\n'),
            "commented out": ("src/core/log.cpp", '// #include "app/app_main.h"\n'),
        }
        for name, (path, text) in cases.items():
            with self.subTest(name):
                self.assertEqual(problems({**BASE, path: text}), [])

    def test_each_include_that_points_up_is_named_with_its_file_and_line(self):
        cases = {
            "core reaches a feature": (
                "src/core/log.cpp", '#include "core/log.h"\n#include "features/library/library.h"\n',
                'src/core/log.cpp:2: includes "features/library/library.h" (features sits above core)'),
            "a feature reaches the app": (
                "src/features/library/library.cpp", '  #  include "app/app_main.h"\n',
                'src/features/library/library.cpp:1: includes "app/app_main.h" (app sits above features)'),
            "the library reaches the host by bare name": (
                "src/core/log.cpp", '#include "host_channels.h"\n',
                'src/core/log.cpp:1: includes "host_channels.h" (host sits above core)'),
            "the viewer reaches the library": (
                "src/features/viewer/viewer.cpp", '#include "features/library/library.h"\n',
                'src/features/viewer/viewer.cpp:1: includes "features/library/library.h" '
                "(src/features/viewer never includes src/features/library)"),
            "a file not yet written": (
                "src/core/log.cpp", '#include "features/library/next.h"\n',
                'src/core/log.cpp:1: includes "features/library/next.h" (features sits above core)'),
            "a folder the table forgot": (
                "src/extra/thing.cpp", '#include "core/log.h"\n',
                'src/extra/thing.cpp:1: includes "core/log.h" (src/extra/thing.cpp has no layer in the table)'),
        }
        for name, (path, text, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(problems({**BASE, path: text}), [expected])

    def test_a_folder_in_two_layers_is_a_table_error(self):
        with tree({"layers.txt": "layer a src/x\nlayer b src/x\n"}) as root:
            with self.assertRaises(check_layers.TableError):
                check_layers.read_table(os.path.join(root, "layers.txt"))

    def test_the_real_table_catches_the_network_layer_reaching_sign_in(self):
        with open(os.path.join(CHECKOUT, "scripts", "layers.txt"), encoding="utf-8") as f:
            table = f.read()
        found = problems({
            "src/features/auth/auth_service.h": "",
            "src/hive/hive_service.h": "",
            "src/network/credential_sources.cpp":
                '#include "hive/hive_service.h"\n#include "features/auth/auth_service.h"\n',
        }, table)
        self.assertEqual(found, ['src/network/credential_sources.cpp:2: includes '
                                 '"features/auth/auth_service.h" (auth sits above services)'])

    def test_the_real_table_orders_the_features(self):
        with open(os.path.join(CHECKOUT, "scripts", "layers.txt"), encoding="utf-8") as f:
            table = f.read()
        files = {
            "src/features/playback/playback_state.h": "",
            "src/features/audio_import/stem_type.h": "",
            "src/features/practice/training_screen.h": "",
            "src/features/training/hub.h": "",
        }
        cases = {
            "a feature reaches one below it": (
                "src/features/training/hub.cpp", '#include "features/practice/training_screen.h"\n', []),
            "the playback reaches the audio import": (
                "src/features/playback/playback_notifier.cpp", '#include "features/audio_import/stem_type.h"\n',
                ['src/features/playback/playback_notifier.cpp:1: includes "features/audio_import/stem_type.h" '
                 "(audio_import sits above playback)"]),
            "practice reaches training": (
                "src/features/practice/training_screen.cpp", '#include "features/training/hub.h"\n',
                ['src/features/practice/training_screen.cpp:1: includes "features/training/hub.h" '
                 "(training sits above practice)"]),
            "a feature the table does not place": (
                "src/features/newcomer/room.cpp", '#include "features/playback/playback_state.h"\n',
                ['src/features/newcomer/room.cpp:1: includes "features/playback/playback_state.h" '
                 "(src/features/newcomer/room.cpp has no layer in the table)"]),
        }
        for name, (path, text, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(problems({**files, path: text}, table), expected)

    def test_the_command_fails_naming_the_include(self):
        with tree({**BASE, "src/core/log.cpp": '#include "app/app_main.h"\n', "layers.txt": TABLE}) as root:
            err = io.StringIO()
            with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
                rc = check_layers.main(["--root", root, "--table", os.path.join(root, "layers.txt")])
            self.assertEqual(rc, 1)
            self.assertIn('src/core/log.cpp:1: includes "app/app_main.h"', err.getvalue())


if __name__ == "__main__":
    unittest.main()
