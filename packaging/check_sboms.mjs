// Checks the bill of materials beside each download in a release directory: valid CycloneDX 1.5, by CycloneDX's
// own library and the format's JSON schema, and about that very file, at the release's version.
// Usage: node packaging/check_sboms.mjs DIST VERSION NPM_DIRECTORY (where web/package-lock.json's packages are)
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import process from 'node:process';

const [dist, version, npmDirectory] = process.argv.slice(2);
if (!npmDirectory) {
  console.error('usage: node packaging/check_sboms.mjs DIST VERSION NPM_DIRECTORY');
  process.exit(2);
}
const { Validation } = createRequire(join(npmDirectory, 'package.json'))('@cyclonedx/cyclonedx-library');
const format = '1.5'; // the CycloneDX version packaging/sbom.cmake writes
const validator = new Validation.JsonStrictValidator(format);

// The files a bill is for: every download, which is every file but the indexes, sums, signatures, key, records
// and notes that describe them.
const described = /^(SHA256SUMS.*|Packages|Release|InRelease|Release\.gpg|.*\.buildinfo|.*\.notes\.md|.*\.gpg|.*\.cdx\.json)$/;
const files = readdirSync(dist).sort();
const downloads = files.filter((name) => !described.test(name));
const problems = [];
for (const download of downloads) {
  const bill = `${download}.cdx.json`;
  if (!files.includes(bill)) {
    problems.push(`${download} has no bill of materials (${bill})`);
    continue;
  }
  const text = readFileSync(join(dist, bill), 'utf8');
  const errors = await validator.validate(text);
  if (errors !== null) {
    problems.push(`${bill} is not valid CycloneDX ${format}: ${JSON.stringify(errors)}`);
    continue;
  }
  const root = JSON.parse(text).metadata.component;
  const digest = createHash('sha256').update(readFileSync(join(dist, download))).digest('hex');
  if (root.name !== 'tablecopy' || root.version !== version) {
    problems.push(`${bill} describes ${root.name} ${root.version}, not tablecopy ${version}`);
  }
  if (root.hashes?.[0]?.content !== digest) {
    problems.push(`${bill} names another file than ${download}`);
  }
}
for (const bill of files.filter((name) => name.endsWith('.cdx.json'))) {
  if (!downloads.includes(bill.slice(0, -'.cdx.json'.length))) {
    problems.push(`${bill} is the bill of no download`);
  }
}
if (problems.length > 0) {
  console.error(problems.join('\n'));
  process.exit(1);
}
console.log(`${downloads.length} downloads, each with a valid CycloneDX ${format} bill of materials`);
