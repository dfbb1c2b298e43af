"""Checks of the bridge definition reader: what it refuses, and the content hash."""

from __future__ import annotations

import copy
import sys
import tomllib
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

from gen import definition  # noqa: E402
from gen.definition import DefinitionError, content_hash, parse, parse_type  # noqa: E402

TABLE = HERE.parent / "bridge.toml"

# A small definition: three functions, a record, an enum and the error.
SMALL = """
[[function]]
number = 1
module = "geo"
name = "distance"
args = [
  { name = "from", type = "Point" },
  { name = "to", type = "Point" },
  { name = "unit", type = "opt<Unit>", fixed_absent = true },
]
result = "f64"
fallible = true
body = "core"
ui = "named"
subsystem = "geometry"
landed = false

[[function]]
number = 2
module = "geo"
name = "origin"
result = "Point"
fallible = false
body = "bridge"
value = { x = 0, y = 0 }
ui = "none"
subsystem = "bridge"
landed = true

[[function]]
number = 3
module = "geo"
name = "scale"
args = [{ name = "factor", type = "u32", fixed = 2 }, { name = "names", type = "list<text>" }]
result = "unit"
fallible = false
body = "core"
ui = "method"
subsystem = "geometry"
landed = false

[record.Point]
module = "geo"
fields = [{ name = "x", type = "i32" }, { name = "y", type = "i32" }]

[enum.Unit]
module = "geo"
variants = ["metre", "foot"]

[union.FfiError]
module = "error"
handwritten = true

[[union.FfiError.variant]]
name = "not_found"
"""


def small() -> dict:
    raw = tomllib.loads(SMALL)
    raw["unassigned"] = list(range(4, 215))
    return raw


def problems(raw: dict) -> list[str]:
    try:
        parse(raw)
    except DefinitionError as error:
        return error.problems
    return []


def function(raw: dict, number: int) -> dict:
    return next(f for f in raw["function"] if f["number"] == number)


class ReadsTheTable(unittest.TestCase):
    def test_the_repository_table_passes_every_check(self):
        d = definition.load(TABLE)
        self.assertEqual(len(d.functions), 214)
        self.assertEqual(d.unassigned, [])
        numbers = {f.number for f in d.functions}
        self.assertEqual(numbers, set(range(1, 215)))

    def test_the_examples_of_the_numbering_rule_hold(self):
        d = definition.load(TABLE)
        by_number = {f.number: f.qualified for f in d.functions}
        self.assertEqual(by_number[3], "api::vaults::account_fingerprint")
        self.assertEqual(by_number[4], "api::vault::add_attachment")
        self.assertEqual(by_number[5], "api::shared_vault::add_shared_member")
        self.assertEqual(by_number[77], "api::vault::is_unlocked")
        self.assertEqual(by_number[78], "api::vault::ItemFilter::default")
        self.assertEqual(by_number[79], "api::sync::lan_discover")
        self.assertEqual(by_number[202], "api::vault::vault_item_count")

    def test_infallible_functions_are_the_listed_forty_six(self):
        d = definition.load(TABLE)
        self.assertEqual(sum(1 for f in d.functions if not f.fallible), 46)

    def test_the_small_definition_passes(self):
        self.assertEqual(problems(small()), [])

    def test_the_vault_registry_generator_and_app_tables_name_these_bridge_bodies(self):
        # Function tables of the vault, registry, generator, biometric,
        # report, one-time-code, rotation and app functions: the default
        # values, the conflict listing, ping, the scan's and the import's
        # progress are the bridge's own; every other row is a core function.
        d = definition.load(TABLE)
        modules = {"vault", "vaults", "crypto", "biometric", "watchtower", "totp", "rekey", "app"}
        own = {f.number for f in d.functions if f.module in modules and f.body == "bridge"}
        self.assertEqual(own, {78, 93, 112, 113, 115, 171, 200, 207, 212})
        by_number = {f.number: f for f in d.functions}
        self.assertIsNone(by_number[205].wire, "version_info runs the core function")
        self.assertEqual(by_number[115].wire, "safecore::bridge::wire_ping")


class RefusesBrokenTables(unittest.TestCase):
    def assertRefused(self, raw: dict, fragment: str):
        found = problems(raw)
        self.assertTrue(any(fragment in p for p in found), f"no problem mentions {fragment!r}: {found}")

    def test_an_error_cause_list_that_does_not_start_with_none_or_repeats(self):
        raw = small()
        raw["error_cause"] = [{"name": "storage_full"}]
        self.assertRefused(raw, "the first cause must be 'none'")
        raw["error_cause"] = [{"name": "none"}, {"name": "storage_full"}, {"name": "storage_full"}]
        self.assertRefused(raw, "duplicate name 'storage_full'")
        raw["error_cause"] = [{"name": "none"}, {"name": "storage_full", "ui_only": "yes"}]
        self.assertRefused(raw, "ui_only must be true or false")

    def test_a_misnumbered_entry(self):
        raw = small()
        distance, scale = function(raw, 1), function(raw, 3)
        distance["number"], scale["number"] = 3, 1  # "scale" before "distance" breaks name order
        self.assertRefused(raw, "misnumbered: api::geo::distance is 3")

    def test_a_number_that_is_neither_assigned_nor_unassigned(self):
        raw = small()
        raw["unassigned"].remove(200)
        self.assertRefused(raw, "neither assigned nor listed as unassigned: 200")

    def test_a_number_used_twice_or_out_of_range(self):
        raw = small()
        function(raw, 2)["number"] = 1
        raw["unassigned"].append(2)
        self.assertRefused(raw, "used twice")
        raw = small()
        function(raw, 3)["number"] = 215
        raw["unassigned"].append(3)
        self.assertRefused(raw, "outside 1..214")

    def test_an_undefined_type(self):
        raw = small()
        function(raw, 1)["result"] = "list<Distance>"
        self.assertRefused(raw, "undefined type 'Distance'")
        raw = small()
        raw["record"]["Point"]["fields"].append({"name": "z", "type": "opt<Depth>"})
        self.assertRefused(raw, "undefined type 'Depth'")

    def test_a_duplicate_function_name(self):
        raw = small()
        other = copy.deepcopy(function(raw, 3))
        other["number"] = 4
        other["module"] = "other"
        raw["function"].append(other)
        raw["unassigned"].remove(4)
        self.assertRefused(raw, "duplicate function name 'scale'")

    def test_duplicate_field_argument_and_type_names(self):
        raw = small()
        raw["record"]["Point"]["fields"].append({"name": "x", "type": "i64"})
        self.assertRefused(raw, "duplicate field name 'x'")
        raw = small()
        function(raw, 1)["args"].append({"name": "to", "type": "text"})
        self.assertRefused(raw, "duplicate argument name 'to'")
        raw = small()
        raw["enum"]["Point"] = {"module": "geo", "variants": ["a"]}
        self.assertRefused(raw, "duplicate type name 'Point'")

    def test_entries_of_named_lists_and_their_flags(self):
        def variant_twice(raw):
            variants = raw["union"]["FfiError"]["variant"]
            variants.append(copy.deepcopy(variants[0]))

        cases = [
            (variant_twice, "union FfiError: duplicate variant name"),
            (lambda raw: raw["record"]["Point"]["fields"].append("z"), "record Point field 3: must be a table"),
            (lambda raw: function(raw, 1)["args"].append(7), "argument 4: must be a table"),
            (lambda raw: raw["union"]["FfiError"]["variant"].append([]), "union FfiError variant 2: must be a table"),
            (lambda raw: raw.update(error_cause=[{"name": "none"}, "x"]), "error_cause 2: must be a table"),
            (lambda raw: raw["union"]["FfiError"].update(handwritten="no"), "handwritten must be true or false"),
            (lambda raw: function(raw, 1)["args"][2].update(fixed_absent=1), "argument 3: fixed_absent must be"),
            (lambda raw: function(raw, 1).update(in_turn="yes"), "in_turn must be true or false"),
            (lambda raw: function(raw, 1).update(behind=1), "behind must be true or false"),
            (lambda raw: function(raw, 1).update(in_turn=True, behind=True), "a call in turn cannot run behind"),
        ]
        for change, fragment in cases:
            with self.subTest(fragment=fragment):
                raw = small()
                change(raw)
                self.assertRefused(raw, fragment)

    def test_an_unused_type(self):
        raw = small()
        raw["record"]["Orphan"] = {"module": "geo", "fields": [{"name": "a", "type": "bool"}]}
        self.assertRefused(raw, "unused type 'Orphan'")

    def test_constants_that_do_not_fit_their_types(self):
        cases = [
            (3, "factor", {"fixed": -1}, "does not fit u32"),
            (3, "factor", {"fixed": 2**32}, "does not fit u32"),
            (3, "factor", {"fixed": "two"}, "is not an integer"),
            (3, "names", {"fixed": ["a", 1]}, "is not a text"),
            (1, "from", {"fixed": {"x": 1}}, "Point.y is required"),
            (1, "from", {"fixed": {"x": 1, "y": 2, "w": 3}}, "Point has no field 'w'"),
            (1, "to", {"fixed_absent": True}, "only an optional can be fixed absent"),
            (1, "unit", {"fixed_absent": False, "fixed": "inch"}, "is not a variant of Unit"),
        ]
        for number, name, change, fragment in cases:
            with self.subTest(fragment=fragment, change=change):
                raw = small()
                argument = next(a for a in function(raw, number)["args"] if a["name"] == name)
                argument.update(change)
                self.assertRefused(raw, fragment)

    def test_a_value_body_that_does_not_fit_its_result(self):
        raw = small()
        function(raw, 2)["value"] = {"x": 0, "y": 2**31}
        self.assertRefused(raw, "does not fit i32")

    def test_names_that_cannot_be_cpp_names(self):
        raw = small()
        raw["record"]["Point"]["fields"][0]["name"] = "protected"
        self.assertRefused(raw, "C++ keyword")
        raw = small()
        function(raw, 1)["args"][0]["name"] = "From"
        self.assertRefused(raw, "not a valid name")

    def test_unknown_keys_and_bad_kinds(self):
        raw = small()
        function(raw, 1)["wrapper"] = "distance"
        self.assertRefused(raw, "unknown key 'wrapper'")
        raw = small()
        function(raw, 1)["ui"] = "always"
        self.assertRefused(raw, "ui must be one of")

    def test_a_core_function_served_by_a_hand_written_wire_function(self):
        raw = small()
        raw["handwritten_header"] = "geo/wire.hpp"
        function(raw, 1)["wire"] = "geo::wire_distance"
        self.assertRefused(raw, "only a bridge body can have a hand-written wire function")
        function(raw, 1)["body"] = "bridge"
        self.assertEqual(problems(raw), [])

    def test_list_of_u8_is_spelt_bytes(self):
        raw = small()
        function(raw, 3)["args"][1]["type"] = "list<u8>"
        self.assertRefused(raw, "list<u8> is spelt bytes")

    def test_every_problem_is_reported_at_once(self):
        raw = small()
        function(raw, 1)["result"] = "Nowhere"
        raw["record"]["Point"]["fields"].append({"name": "x", "type": "i64"})
        self.assertGreaterEqual(len(problems(raw)), 2)


class ContentHash(unittest.TestCase):
    def test_swapping_two_fields_changes_the_hash(self):
        raw = tomllib.loads(TABLE.read_text(encoding="utf-8"))
        before = content_hash(parse(raw))
        fields = raw["record"]["ItemFilter"]["fields"]
        # include_archived and include_trashed are both bool: the bytes keep
        # their shape, their meaning swaps.
        fields[1], fields[2] = fields[2], fields[1]
        self.assertNotEqual(content_hash(parse(raw)), before)

    def test_changing_a_wire_type_or_a_function_number_changes_the_hash(self):
        raw = small()
        before = content_hash(parse(raw))
        changed = small()
        changed["record"]["Point"]["fields"][1]["type"] = "i64"
        self.assertNotEqual(content_hash(parse(changed)), before)
        changed = small()
        function(changed, 3)["fallible"] = True
        self.assertNotEqual(content_hash(parse(changed)), before)

    def test_a_moved_or_added_error_cause_changes_the_hash(self):
        # The cause travels by its position, so both sides must agree on the list.
        raw = small()
        raw["error_cause"] = [{"name": "none"}, {"name": "storage_full"}, {"name": "rate_limited"}]
        before = content_hash(parse(raw))
        moved = copy.deepcopy(raw)
        moved["error_cause"][1:] = [{"name": "rate_limited"}, {"name": "storage_full"}]
        self.assertNotEqual(content_hash(parse(moved)), before)
        added = copy.deepcopy(raw)
        added["error_cause"].append({"name": "needs_https"})
        self.assertNotEqual(content_hash(parse(added)), before)

    def test_what_does_not_reach_the_wire_leaves_the_hash_alone(self):
        raw = small()
        before = content_hash(parse(raw))
        changed = small()
        function(changed, 1)["landed"] = True
        function(changed, 1)["ui"] = "method"
        function(changed, 3)["args"][0]["fixed"] = 3
        function(changed, 3)["args"][1]["type"] = "list<secret_text>"
        self.assertEqual(content_hash(parse(changed)), before)

    def test_the_hash_is_a_signed_32_bit_value(self):
        value = content_hash(definition.load(TABLE))
        self.assertGreaterEqual(value, -(2**31))
        self.assertLess(value, 2**31)


class TypeExpressions(unittest.TestCase):
    def test_parses_nested_forms(self):
        self.assertEqual(str(parse_type("opt<list<pair<text, u32>>>")), "opt<list<pair<text,u32>>>")
        self.assertEqual(parse_type("list<secret_text>").wire(), "list<text>")

    def test_refuses_malformed_forms(self):
        for text in ("opt", "opt<>", "list<text", "pair<text>", "opt<text>>"):
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    parse_type(text)


if __name__ == "__main__":
    unittest.main()
