// Writes titles.tsv: for each title of titles-simplified.txt, and for its
// traditional form (made with `opencc -c s2t`) where that differs, the
// full pinyin (syllables run together, no tones, ü as "v"), the initials,
// and the characters that have more than one reading. The readings of a
// traditional title are those of its simplified form.
//
//   npm ci && node generate.mjs
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { pinyin, polyphonic } from "pinyin-pro";

const simplified = readFileSync(new URL("titles-simplified.txt", import.meta.url), "utf8")
  .split("\n")
  .filter((line) => line.length > 0);
const traditional = execFileSync("opencc", ["-c", "s2t"], { input: simplified.join("\n") + "\n", encoding: "utf8" })
  .split("\n")
  .filter((line) => line.length > 0);

function readingsOf(title) {
  const full = pinyin(title, { toneType: "none", type: "array", v: true }).join("");
  const initials = pinyin(title, { pattern: "first", toneType: "none", type: "array", v: true }).join("");
  const chars = [...title];
  const multiple = polyphonic(title, { toneType: "none", type: "array" })
    .map((readings, i) => ({ char: chars[i], count: new Set(readings.map((r) => r.replace(/ü/g, "v"))).size }))
    .filter((entry) => entry.count > 1)
    .map((entry) => entry.char)
    .join("");
  return { full, initials, multiple };
}

const rows = ["# title\tform\tfull\tinitials\tpolyphonic characters (of the simplified form)"];
simplified.forEach((title, i) => {
  const { full, initials, multiple } = readingsOf(title);
  rows.push([title, "simplified", full, initials, multiple].join("\t"));
  if (traditional[i] !== title) rows.push([traditional[i], "traditional", full, initials, multiple].join("\t"));
});
writeFileSync(new URL("titles.tsv", import.meta.url), rows.join("\n") + "\n");
