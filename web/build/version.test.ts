// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

describe('application version', () => {
  it('is the one written in the repository VERSION file', () => {
    const written = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();
    expect(written).toMatch(/^\d+\.\d+\.\d+$/);
    expect(__APP_VERSION__).toBe(written);
  });
});
