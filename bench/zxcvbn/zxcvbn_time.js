// Scores every password of the file (one a line) with zxcvbn and prints the
// milliseconds it took and the number scored, as "<ms> <count>".
'use strict';
const fs = require('fs');
const zxcvbn = require('zxcvbn');

const passwords = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((line) => line.length > 0);
const start = process.hrtime.bigint();
let sum = 0;
for (const password of passwords) sum += zxcvbn(password).score;
const ms = Number(process.hrtime.bigint() - start) / 1e6;
process.stdout.write(`${ms.toFixed(1)} ${passwords.length} ${sum}\n`);
