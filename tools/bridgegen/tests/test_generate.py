"""Checks of the generated output as a whole: determinism, what lands in the
wire table, and what the UI sends as constants."""

from __future__ import annotations

import re
import sys
import tempfile
import tomllib
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

import bridgegen  # noqa: E402
from gen import definition  # noqa: E402

TABLE = HERE.parent / "bridge.toml"


class Output(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = bridgegen.generate(TABLE)

    def test_two_runs_give_the_same_bytes(self):
        self.assertEqual(bridgegen.generate(TABLE), self.files)

    def test_write_touches_only_changed_files(self):
        with tempfile.TemporaryDirectory() as out:
            out_dir = Path(out)
            self.assertEqual(bridgegen.write(out_dir, self.files), len(self.files))
            self.assertEqual(bridgegen.write(out_dir, self.files), 0)
            changed = dict(self.files)
            first = next(iter(changed))
            changed[first] += "// changed\n"
            self.assertEqual(bridgegen.write(out_dir, changed), 1)

    def test_the_shared_error_table_lists_the_variants_and_the_causes_in_order(self):
        table = bridgegen.under_generated_root(bridgegen.error_files(definition.load(TABLE)))
        header = table["include/generated/base/error_table.hpp"]
        d = definition.load(TABLE)
        causes = re.search(r"enum class ErrorCause : std::uint8_t \{\n(.*?)\};", header, re.S).group(1).split()
        self.assertEqual(causes, [definition.upper_camel(c.name) + "," for c in d.error_causes])
        self.assertEqual(causes[0], "None,")
        variants = re.search(r"enum class FfiErrorKind : std::uint8_t \{\n(.*?)\};", header, re.S).group(1).split()
        self.assertEqual(variants, [definition.upper_camel(v.name) + "," for v in d.unions["FfiError"].variants])

    def test_both_sides_error_types_follow_the_table(self):
        # The core's variants (with its own field names) and the UI's, each in the table's order.
        d = definition.load(TABLE)
        error = d.unions["FfiError"]
        table = bridgegen.under_generated_root(bridgegen.error_files(d))
        core = table["include/generated/safecore/ffi_error_variants.hpp"]
        listed = re.search(r"using Variant = std::variant<(.*?)>;", core).group(1).split(", ")
        self.assertEqual(listed, [definition.upper_camel(v.name) for v in error.variants])
        for v in error.variants:
            for fl in v.fields:
                self.assertRegex(core, rf" {fl.core_name or fl.name}( = 0)?;")
        ui = self.files["include/generated/apps/orbalen/bridge/generated/ffi_error.hpp"]
        listed = re.search(r"using Variant = std::variant<(.*?)>;", ui).group(1).split(", ")
        self.assertEqual(listed, ["FfiError_" + definition.upper_camel(v.name) for v in error.variants])
        kinds = table["include/generated/app_core/services/error_kind.hpp"]
        names = re.search(r"enum class ErrorKind : std::uint8_t \{\n(.*?)\};", kinds, re.S).group(1).split()
        self.assertEqual(names, [definition.upper_camel(n) + "," for n in [v.name for v in error.variants]
                                 + error.ui_kinds])

    def test_only_landed_functions_enter_the_wire_table(self):
        table = self.files["src/safecore/bridge/generated/wire_table.cpp"]
        entries = {int(n) for n in re.findall(r"built\.functions\[(\d+)\]", table)}
        d = definition.load(TABLE)
        self.assertEqual(entries, {f.number for f in d.functions if f.landed})
        for f in d.functions:
            if not f.landed:
                self.assertNotIn(f"wire_{f.cpp_name}(", table, f.qualified)

    def test_generated_wire_functions_are_apart_from_the_hand_written_ones(self):
        # Both kinds are named wire_<function>; the table reaches the
        # generated ones through their own namespace, so a hand-written one
        # of the same name (declared in the included header) cannot clash.
        table = self.files["src/safecore/bridge/generated/wire_table.cpp"]
        d = definition.load(TABLE)
        for f in d.functions:
            if not f.landed:
                continue
            target = re.search(rf"built\.functions\[{f.number}\] = &([A-Za-z0-9_:]+);", table).group(1)
            expected = f.wire if f.wire is not None else f"generated_wires::wire_{f.cpp_name}"
            self.assertEqual(target, expected, f.qualified)
        self.assertIn("generated_wires::wire_version_info", table)

    def test_the_calls_that_change_the_lock_run_in_turn(self):
        table = self.files["src/safecore/bridge/generated/wire_table.cpp"]
        in_turn = {int(n) for n in re.findall(r"built\.in_turn\[(\d+)\] = true;", table)}
        d = definition.load(TABLE)
        self.assertEqual(in_turn, {f.number for f in d.functions if f.landed and f.in_turn})
        names = {f.name for f in d.functions if f.number in in_turn}
        self.assertTrue({"unlock", "lock_vault"} <= names, names)

    def test_the_bulk_reads_behind_the_users_back_run_behind(self):
        table = self.files["src/safecore/bridge/generated/wire_table.cpp"]
        behind = {int(n) for n in re.findall(r"built\.behind\[(\d+)\] = true;", table)}
        d = definition.load(TABLE)
        self.assertEqual(behind, {f.number for f in d.functions if f.landed and f.behind})
        names = {f.name for f in d.functions if f.number in behind}
        self.assertEqual(names, {"zero_secret_item_facts", "watchtower_scan"})

    def test_every_core_function_is_declared(self):
        d = definition.load(TABLE)
        declared = "".join(text for path, text in self.files.items() if path.endswith("/functions.hpp"))
        for f in d.functions:
            if f.wire is None:
                self.assertRegex(declared, rf"\b{re.escape(f.cpp_name)}\(", f.qualified)

    def test_the_ui_has_a_method_for_every_function_it_calls(self):
        d = definition.load(TABLE)
        api = self.files["include/generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"]
        for f in d.functions:
            present = re.search(rf"virtual Future<.*> {re.escape(f.cpp_name)}\(", api) is not None
            self.assertEqual(present, f.ui != "none", f.qualified)

    def test_the_ui_never_sends_a_number_the_core_does_not_serve(self):
        d = definition.load(TABLE)
        sources = "".join(text for path, text in self.files.items()
                          if "apps/orbalen/bridge" in path and path.endswith(".cpp"))
        for f in d.functions:
            if f.ui == "none":
                continue
            sent = re.search(rf"client_\.call<.*>\({f.number}, ", sources) is not None
            self.assertEqual(sent, f.landed, f.qualified)
            if not f.landed:
                self.assertIn(f"{f.name} is not served by this core yet", sources, f.qualified)

    def test_the_fake_overrides_every_method_of_the_api(self):
        api = self.files["include/generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"]
        fake = self.files["include/generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"]
        declared = re.findall(r"virtual (Future<.*> \w+\(.*\)) = 0;", api)
        overridden = re.findall(r"^  (Future<.*> \w+\(.*\)) override;", fake, re.MULTILINE)
        self.assertEqual(overridden, declared)
        scripted = re.findall(r"^    FakeMethod<.*> (\w+)\{", fake, re.MULTILINE)
        self.assertEqual(scripted, [re.search(r"> (\w+)\(", d).group(1) for d in declared])

    def test_the_content_hash_is_the_same_on_both_sides(self):
        value = definition.content_hash(definition.load(TABLE))
        for path in ("include/generated/safecore/bridge/generated/content_hash.hpp",
                     "include/generated/apps/orbalen/bridge/generated/content_hash.hpp"):
            self.assertIn(f"content_hash = {value};", self.files[path])


class UiConstants(unittest.TestCase):
    """What the table makes the UI send on its own."""

    @classmethod
    def setUpClass(cls):
        cls.raw = tomllib.loads(TABLE.read_text(encoding="utf-8"))
        cls.by_number = {f["number"]: f for f in cls.raw["function"]}

    def argument(self, number: int, name: str) -> dict:
        return next(a for a in self.by_number[number].get("args", []) if a["name"] == name)

    def test_member_fingerprint_confirmation_is_the_users_answer(self):
        for number in (1, 5):  # accept_shared_invite, add_shared_member
            argument = self.argument(number, "fingerprint_confirmed")
            self.assertNotIn("fixed", argument)

    def test_item_input_carries_its_own_security_flags(self):
        for number in (29, 199):  # create_item, update_item
            argument = self.argument(number, "input")
            self.assertNotIn("fixed", argument)
            self.assertNotIn("absent_fields", argument)

    def test_listings_send_the_filter_that_keeps_everything(self):
        for number in (91, 92):
            self.assertEqual(self.argument(number, "filter")["fixed"],
                             {"favorites_only": False, "include_archived": True, "include_trashed": True})

    def test_secret_fields_use_the_wiping_types(self):
        records = self.raw["record"]
        body = {v["name"]: v for v in self.raw["union"]["ItemBodyDto"]["variant"]}
        secret = [
            (records["SyncSecrets"]["fields"], "webdav_password"),
            (records["CustomFieldDto"]["fields"], "value"),
            (records["GeneratedPassword"]["fields"], "password"),
            (body["login"]["fields"], "password"),
            (body["credit_card"]["fields"], "cvv"),
            (body["ssh_key"]["fields"], "private_key"),
        ]
        for fields, name in secret:
            with self.subTest(field=name):
                self.assertIn("secret_text", next(f for f in fields if f["name"] == name)["type"])


if __name__ == "__main__":
    unittest.main()
