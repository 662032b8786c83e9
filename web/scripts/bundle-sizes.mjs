// Prints the plain, gzip and Brotli sizes of the built client: the main bundle (entry script,
// its preloaded imports and the style sheet), every chunk loaded on demand, and the rich-text
// editor's share of them. Fails when the main bundle passes its budget or holds the editor.
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const dist = join(dirname(fileURLToPath(import.meta.url)), '..', 'dist');
if (!existsSync(join(dist, 'index.html'))) {
  console.error('web/dist is missing: run `npm run build` first.');
  process.exit(1);
}

const html = readFileSync(join(dist, 'index.html'), 'utf8');
const referenced = new Set([...html.matchAll(/(?:src|href)="\/(assets\/[^"]+)"/g)].map((m) => m[1]));
const assets = readdirSync(join(dist, 'assets'))
  .filter((name) => /\.(js|css)$/.test(name))
  .map((name) => `assets/${name}`);

const MAIN_BUDGET = 400 * 1024;
// The editing engine's own class names: present in a chunk exactly when the editor is in it.
const isEditorCode = (bytes) => bytes.includes('ProseMirror-focused') || bytes.includes('prosemirror');

const measure = (path) => {
  const bytes = readFileSync(join(dist, path));
  const editor = path.endsWith('.js') && isEditorCode(bytes.toString('latin1'));
  const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  const gzip = gzipSync(bytes, { level: 9 }).length;
  return { path, plain: bytes.length, gzip, brotli, editor };
};

const kb = (n) => `${(n / 1024).toFixed(1).padStart(8)} KiB`;
const row = ({ path, plain, gzip, brotli }) =>
  console.log(`  ${path.padEnd(44)} ${kb(plain)} ${kb(gzip)} ${kb(brotli)}`);

const main = assets.filter((a) => referenced.has(a)).map(measure);
const chunks = assets
  .filter((a) => !referenced.has(a))
  .map(measure)
  .sort((a, b) => b.plain - a.plain);

console.log(`web bundle sizes${' '.repeat(33)}plain         gzip       brotli`);
console.log('main bundle:');
main.forEach(row);
const sum = (list, key) => list.reduce((total, entry) => total + entry[key], 0);
console.log(`  ${'total'.padEnd(44)} ${kb(sum(main, 'plain'))} ${kb(sum(main, 'gzip'))} ${kb(sum(main, 'brotli'))}`);
console.log('on-demand chunks:');
chunks.forEach(row);
const editor = chunks.filter((chunk) => chunk.editor);
console.log('rich-text editor (on demand, in the chunks above):');
editor.forEach(row);
console.log(
  `  ${'total'.padEnd(44)} ${kb(sum(editor, 'plain'))} ${kb(sum(editor, 'gzip'))} ${kb(sum(editor, 'brotli'))}`,
);

let failed = false;
if (sum(main, 'plain') > MAIN_BUDGET) {
  console.error(`main bundle is over its budget of ${MAIN_BUDGET / 1024} KiB plain`);
  failed = true;
}
for (const chunk of main.filter((entry) => entry.editor)) {
  console.error(`the main bundle holds editor code: ${chunk.path}`);
  failed = true;
}
if (editor.length === 0) {
  console.error('no on-demand chunk holds the rich-text editor');
  failed = true;
}
if (failed) process.exit(1);
