// Runs each smart-paste pattern as ECMAScript over a corpus: every match's
// span in UTF-16 units, and each text's trim(). Input and output are JSON.
'use strict';
const fs = require('fs');
const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const matches = input.patterns.map(({ pattern, flags }) => {
  const re = new RegExp(pattern, flags + 'g');
  return input.corpus.map((text) => {
    const spans = [];
    re.lastIndex = 0;
    let m;
    while ((m = re.exec(text)) !== null) {
      spans.push([m.index, m.index + m[0].length]);
      if (m[0].length === 0) re.lastIndex += 1;
    }
    return spans;
  });
});
const trims = input.corpus.map((text) => text.trim());
process.stdout.write(JSON.stringify({ matches, trims }));
