import { afterEach, describe, expect, it } from 'vitest';
import { ApiError } from '../api/client';
import { setCurrentLocale } from '../api/context';
import { rulesByOperation } from './AutonomySection';
import {
  canImport,
  checkImportSize,
  checkImportText,
  importPanelReducer,
  initialImportPanel,
  type ImportPanelAction,
  type ImportPanelState,
} from './importPanel';
import { DEFAULT_PERMISSIONS, permissionSummary, withExtra, withGtd } from './permissions';
import { settingsErrorText, settingsTexts } from './texts';
import { TIME_ZONES } from './timezones';
import { isKnownTimeZone, matchZones, normalizeZoneSearch, zoneOptions } from './zones';

afterEach(() => setCurrentLocale('en'));

describe('settingsErrorText', () => {
  const network = new Error('Falha de rede.');
  it.each([
    ['en', new ApiError(400, 'Perfil inválido.'), 'Check the values and try again.'],
    ['en', new ApiError(413, 'x'), 'Check the values and try again.'],
    ['en', new ApiError(403, 'x'), 'This action is not permitted.'],
    ['en', new ApiError(409, 'x'), 'The data changed. Refresh before trying again.'],
    ['en', new ApiError(500, 'x'), 'The service is unavailable. Try again later.'],
    ['en', new ApiError(503, 'x'), 'The service is unavailable. Try again later.'],
    ['en', new ApiError(404, 'x'), 'Could not finish. Please try again.'],
    ['en', new ApiError(401, 'x'), 'Could not finish. Please try again.'],
    ['en', network, 'Could not finish. Please try again.'],
    ['en', 'text', 'Could not finish. Please try again.'],
    ['fr', new ApiError(409, 'x'), 'The data changed. Refresh before trying again.'],
    ['pt-BR', network, 'Falha de rede.'],
    ['pt-BR', new Error(''), 'Não foi possível concluir. Tente novamente.'],
    ['pt-BR', null, 'Não foi possível concluir. Tente novamente.'],
  ] as const)('%s %o → %s', (locale, error, expected) => {
    expect(settingsErrorText(error, locale)).toBe(expected);
  });

  it('gives Portuguese accounts the service message and English ones the wording by status', () => {
    setCurrentLocale('pt-BR');
    const conflict = new ApiError(409, 'Registro alterado por outra pessoa.');
    expect(settingsErrorText(conflict, 'pt-BR')).toBe('Registro alterado por outra pessoa.');
    expect(settingsErrorText(conflict, 'en')).toBe('The data changed. Refresh before trying again.');
    const unavailable = new ApiError(502, 'Erro 502.');
    expect(settingsErrorText(unavailable, 'pt-BR')).toBe('Erro 502.');
  });

  it('has two complete sets of texts', () => {
    const english = settingsTexts('en');
    const portuguese = settingsTexts('pt-BR');
    expect(Object.keys(portuguese).sort()).toEqual(Object.keys(english).sort());
    for (const key of Object.keys(english) as (keyof typeof english)[]) {
      expect(english[key], key).not.toBe('');
      expect(portuguese[key], key).not.toBe('');
    }
    expect(settingsTexts('en-GB')).toBe(english);
  });
});

describe('time-zone list', () => {
  it('holds the 597 names in code-point order, once each', () => {
    expect(TIME_ZONES).toHaveLength(597);
    expect(TIME_ZONES[0]).toBe('Africa/Abidjan');
    expect(TIME_ZONES[TIME_ZONES.length - 1]).toBe('Zulu');
    expect(new Set(TIME_ZONES).size).toBe(597);
    for (let index = 1; index < TIME_ZONES.length; index += 1) {
      expect(TIME_ZONES[index - 1] < TIME_ZONES[index], TIME_ZONES[index]).toBe(true);
    }
    for (const zone of ['UTC', 'America/Sao_Paulo', 'US/Eastern', 'GMT+0', 'Etc/GMT-14']) {
      expect(TIME_ZONES).toContain(zone);
    }
  });

  it('adds the account zone when the list lacks it, sorted and without repeats', () => {
    expect(zoneOptions('America/Sao_Paulo')).toEqual(TIME_ZONES);
    const withOwn = zoneOptions('America/Ciudad_Juarez_Old');
    expect(withOwn).toHaveLength(598);
    const at = withOwn.indexOf('America/Ciudad_Juarez_Old');
    expect(withOwn[at - 1] < withOwn[at] && withOwn[at] < withOwn[at + 1]).toBe(true);
    expect(zoneOptions('')).toHaveLength(597);
  });

  it.each([
    ['sao paulo', ['America/Sao_Paulo']],
    ['  SAO__Paulo ', ['America/Sao_Paulo']],
    ['sao_paulo', ['America/Sao_Paulo']],
    ['new york', ['America/New_York']],
    ['zulu', ['Etc/Zulu', 'Zulu']],
    ['no such zone', []],
  ])('search %j finds %j', (search, expected) => {
    expect(matchZones(TIME_ZONES, search)).toEqual(expected);
  });

  it('matches every zone for an empty search and reads runs of space and "_" as one space', () => {
    expect(matchZones(TIME_ZONES, '   ')).toHaveLength(597);
    expect(normalizeZoneSearch(' Port _ of\tSpain ')).toBe('port of spain');
    expect(matchZones(TIME_ZONES, 'port of').every((zone) => zone.includes('Port_of'))).toBe(true);
  });

  it('accepts zones the platform knows and refuses others', () => {
    expect(isKnownTimeZone('America/Sao_Paulo')).toBe(true);
    expect(isKnownTimeZone('UTC')).toBe(true);
    expect(isKnownTimeZone('Mars/Olympus_Mons')).toBe(false);
    expect(isKnownTimeZone('')).toBe(false);
  });
});

describe('key permissions', () => {
  it('starts read-only with no extras', () => {
    expect(DEFAULT_PERMISSIONS).toEqual({ gtd: 'read', export: false, import: false, autonomy: false });
  });

  it('ticking import asks for write; going back to read-only clears import', () => {
    const importing = withExtra(DEFAULT_PERMISSIONS, 'import', true);
    expect(importing).toEqual({ gtd: 'write', export: false, import: true, autonomy: false });
    expect(withGtd(importing, 'read')).toEqual(DEFAULT_PERMISSIONS);
    // Other extras stay as they were.
    const both = withExtra(withExtra(DEFAULT_PERMISSIONS, 'export', true), 'autonomy', true);
    expect(withGtd(both, 'write')).toEqual({ gtd: 'write', export: true, import: false, autonomy: true });
    expect(withGtd({ ...both, gtd: 'write' }, 'read')).toEqual({ ...both, gtd: 'read' });
    // Unticking import keeps write.
    expect(withExtra(importing, 'import', false).gtd).toBe('write');
  });

  it.each([
    [{ gtd: 'read', export: false, import: false, autonomy: false }, 'Read GTD', 'Leitura GTD'],
    [{ gtd: 'write', export: false, import: false, autonomy: false }, 'Write GTD', 'Escrita GTD'],
    [
      { gtd: 'write', export: true, import: true, autonomy: true },
      'Write GTD, Export, Import, Autonomy',
      'Escrita GTD, Exportação, Importação, Autonomia',
    ],
    [{ gtd: 'read', export: false, import: false, autonomy: true }, 'Read GTD, Autonomy', 'Leitura GTD, Autonomia'],
  ] as const)('summary of %o', (permissions, english, portuguese) => {
    expect(permissionSummary(permissions, settingsTexts('en'))).toBe(english);
    expect(permissionSummary(permissions, settingsTexts('pt-BR'))).toBe(portuguese);
  });
});

describe('autonomy rules as shown', () => {
  it('lists the ten operations in order; a missing one is not allowed with an empty note', () => {
    const rules = rulesByOperation([
      { operation: 'export.read', allowed: true, note: 'only weekly' },
      { operation: 'bogus.op', allowed: true, note: 'x' },
    ]);
    expect(rules.map((rule) => rule.operation)).toEqual([
      'capture.create',
      'item.create',
      'item.update',
      'item.complete',
      'item.delegate',
      'item.schedule',
      'relation.create',
      'review.prepare',
      'review.complete',
      'export.read',
    ]);
    expect(rules[9]).toEqual({ operation: 'export.read', allowed: true, note: 'only weekly' });
    expect(rules[0]).toEqual({ operation: 'capture.create', allowed: false, note: '' });
  });
});

describe('import file checks', () => {
  it('reads a file of exactly 10 MiB and refuses one byte more', () => {
    expect(checkImportSize(10_485_760)).toBe(true);
    expect(checkImportSize(10_485_761)).toBe(false);
  });

  it.each([
    ['[]', false],
    ['[{"source":"x","items":[]}]', false],
    ['{"items":[]}', false],
    ['{"source":"x"}', false],
    ['{"source":1,"items":[]}', false],
    ['{"source":"x","items":{}}', false],
    ['null', false],
    ['"text"', false],
    ['{not json', false],
    ['{"source":"orvane","items":[],"format_version":1}', true],
  ])('%s → %s', (text, ok) => {
    expect(checkImportText(text).ok).toBe(ok);
  });

  it('passes a valid file on unchanged', () => {
    const text = '{"source":"orvane", "items":[{"id":"1"}], "extra":{"kept":true}}';
    expect(checkImportText(text)).toEqual({ ok: true, text });
  });
});

describe('idempotency key renewal', () => {
  const run = (actions: ImportPanelAction[], start = initialImportPanel('k0')): ImportPanelState =>
    actions.reduce(importPanelReducer, start);
  const result = { imported: 2, updated: 0, unchanged: 0, skipped: 0, relations_imported: 1, warnings: [] };
  const chosen = (key: string): ImportPanelAction[] => [
    { type: 'file-chosen', key },
    { type: 'file-read', payload: '{"source":"s","items":[]}', fileName: 'a.json' },
  ];

  it('keeps the key across repeated imports of the same file and option', () => {
    let state = run(chosen('k1'));
    expect(state.idempotencyKey).toBe('k1');
    expect(canImport(state)).toBe(true);
    state = run([{ type: 'import-started' }], state);
    expect(canImport(state)).toBe(false);
    state = run([{ type: 'import-finished', result }], state);
    expect(state.result).toEqual(result);
    state = run([{ type: 'import-started' }, { type: 'import-failed', error: 'e' }, { type: 'import-started' }], state);
    expect(state.idempotencyKey).toBe('k1');
  });

  it('draws a new key and forgets the result when the option changes', () => {
    const state = run([
      ...chosen('k1'),
      { type: 'import-finished', result },
      { type: 'option', updateExisting: true, key: 'k2' },
    ]);
    expect(state.idempotencyKey).toBe('k2');
    expect(state.updateExisting).toBe(true);
    expect(state.result).toBeNull();
    expect(state.payload).not.toBeNull();
  });

  it('draws a new key and forgets file, result and error when another file is chosen', () => {
    const before = run([...chosen('k1'), { type: 'import-finished', result }, { type: 'show-all-warnings' }]);
    const state = run([{ type: 'file-chosen', key: 'k3' }], before);
    expect(state).toMatchObject({
      idempotencyKey: 'k3',
      payload: null,
      fileName: null,
      result: null,
      error: null,
      allWarnings: false,
    });
    expect(canImport(state)).toBe(false);
    const refused = run([{ type: 'file-refused', error: 'The file exceeds 10 MB.' }], state);
    expect(canImport(refused)).toBe(false);
    expect(refused.error).toBe('The file exceeds 10 MB.');
  });
});
