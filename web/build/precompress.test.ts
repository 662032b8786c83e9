// @vitest-environment node
import { mkdtemp, mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync, brotliDecompressSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { precompressFolder } from './precompress';

let dist: string;

beforeEach(async () => {
  dist = await mkdtemp(join(tmpdir(), 'orvane-precompress-'));
});
afterEach(async () => {
  await rm(dist, { recursive: true, force: true });
});

const text = (bytes: number) => 'const answer = 42; // orvane\n'.repeat(Math.ceil(bytes / 29)).slice(0, bytes);

describe('precompressFolder', () => {
  it('writes .br and .gz beside every compressible file of 1 KiB or more, in subfolders too', async () => {
    await mkdir(join(dist, 'assets'));
    const files: Record<string, string> = {
      'index.html': `<!doctype html>${text(1500)}`,
      'assets/index-abc.js': text(5000),
      'assets/index-abc.css': text(2048),
      'assets/icon.svg': `<svg>${text(1200)}</svg>`,
      'data.json': JSON.stringify({ rows: text(3000) }),
      'notes.txt': text(1024),
      'assets/tiny.js': text(1023),
      'icon.png': text(4000),
      'font.woff2': text(4000),
    };
    for (const [name, body] of Object.entries(files)) await writeFile(join(dist, name), body);

    const done = await precompressFolder(dist);
    const compressed = [
      'assets/icon.svg',
      'assets/index-abc.css',
      'assets/index-abc.js',
      'data.json',
      'index.html',
      'notes.txt',
    ];
    expect(done).toEqual(compressed.map((name) => join(dist, name)));

    for (const name of compressed) {
      const plain = await readFile(join(dist, name));
      const br = await readFile(join(dist, `${name}.br`));
      const gz = await readFile(join(dist, `${name}.gz`));
      expect(brotliDecompressSync(br).equals(plain), name).toBe(true);
      expect(gunzipSync(gz).equals(plain), name).toBe(true);
      expect(br.length).toBeLessThan(plain.length);
      // Byte 8 of a gzip header is 2 when the slowest, smallest level (9) was used.
      expect(gz[8], name).toBe(2);
    }
    const all = (await readdir(dist, { recursive: true })).map(String);
    for (const name of ['assets/tiny.js', 'icon.png', 'font.woff2']) {
      expect(all).not.toContain(`${name}.br`);
      expect(all).not.toContain(`${name}.gz`);
    }
  });

  it('never compresses its own copies again when run twice', async () => {
    await writeFile(join(dist, 'a.js'), text(4000));
    await precompressFolder(dist);
    await precompressFolder(dist);
    expect((await readdir(dist)).sort()).toEqual(['a.js', 'a.js.br', 'a.js.gz']);
  });
});
