// The import panel's state. The idempotency key belongs to one file and one option: it is
// drawn anew when either changes and kept across repeated presses of the import button, so
// a retry after a lost answer replays the same request instead of importing twice.
import type { ImportResult } from './api';

export const IMPORT_LIMIT_BYTES = 10 * 1024 * 1024;

export interface ImportPanelState {
  payload: string | null;
  fileName: string | null;
  updateExisting: boolean;
  idempotencyKey: string;
  reading: boolean;
  importing: boolean;
  result: ImportResult | null;
  error: string | null;
  allWarnings: boolean;
}

export type ImportPanelAction =
  | { type: 'file-chosen'; key: string }
  | { type: 'file-read'; payload: string; fileName: string }
  | { type: 'file-refused'; error: string | null }
  | { type: 'option'; updateExisting: boolean; key: string }
  | { type: 'import-started' }
  | { type: 'import-finished'; result: ImportResult }
  | { type: 'import-failed'; error: string }
  | { type: 'show-all-warnings' };

export function initialImportPanel(key: string): ImportPanelState {
  return {
    payload: null,
    fileName: null,
    updateExisting: false,
    idempotencyKey: key,
    reading: false,
    importing: false,
    result: null,
    error: null,
    allWarnings: false,
  };
}

export function importPanelReducer(state: ImportPanelState, action: ImportPanelAction): ImportPanelState {
  switch (action.type) {
    case 'file-chosen':
      return {
        ...state,
        payload: null,
        fileName: null,
        result: null,
        error: null,
        allWarnings: false,
        reading: true,
        idempotencyKey: action.key,
      };
    case 'file-read':
      return { ...state, reading: false, payload: action.payload, fileName: action.fileName };
    case 'file-refused':
      return { ...state, reading: false, error: action.error };
    case 'option':
      return { ...state, updateExisting: action.updateExisting, idempotencyKey: action.key, result: null };
    case 'import-started':
      return { ...state, importing: true, error: null, result: null, allWarnings: false };
    case 'import-finished':
      return { ...state, importing: false, result: action.result };
    case 'import-failed':
      return { ...state, importing: false, error: action.error };
    case 'show-all-warnings':
      return { ...state, allWarnings: true };
    default: {
      const unknown: never = action;
      return unknown;
    }
  }
}

export const canImport = (state: ImportPanelState) => state.payload !== null && !state.reading && !state.importing;

export type FileCheck = { ok: true; text: string } | { ok: false; reason: 'too-large' | 'invalid' };

/** The checks before an import: the size first (nothing is read past it), then the shape. */
export function checkImportSize(size: number): boolean {
  return size <= IMPORT_LIMIT_BYTES;
}

export function checkImportText(text: string): FileCheck {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, reason: 'invalid' };
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return { ok: false, reason: 'invalid' };
  const document = parsed as { items?: unknown; source?: unknown };
  if (!Array.isArray(document.items) || typeof document.source !== 'string') return { ok: false, reason: 'invalid' };
  return { ok: true, text };
}

export const WARNINGS_SHOWN = 20;
