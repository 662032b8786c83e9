// Export to JSON or Markdown, and import from a JSON export.
import { useReducer, useRef, useState, type ChangeEvent } from 'react';
import { announceDataChanged } from '../api/events';
import { translateMessage } from '../i18n/translate';
import { useSession } from '../session/SessionContext';
import { ExportButton } from '../ui/ExportButton';
import { Section } from '../ui/Section';
import { EXPORT_PATHS, importData, newIdempotencyKey } from './api';
import {
  canImport,
  checkImportSize,
  checkImportText,
  importPanelReducer,
  initialImportPanel,
  WARNINGS_SHOWN,
} from './importPanel';
import { settingsErrorText, type SettingsTexts } from './texts';

export function DataSection({ texts, locale }: { texts: SettingsTexts; locale: string }) {
  const { account } = useSession();
  const [panelOpen, setPanelOpen] = useState(false);

  return (
    <Section title={texts.data} hint={texts.dataHint} className="settings-data">
      <div className="settings-actions">
        <ExportButton
          path={EXPORT_PATHS.json}
          accountId={account.id}
          className="btn btn-small"
          label={texts.downloadJson}
        />
        <ExportButton
          path={EXPORT_PATHS.markdown}
          accountId={account.id}
          className="btn btn-small btn-ghost"
          label={texts.downloadMarkdown}
        />
        <button
          type="button"
          className="btn btn-small btn-ghost"
          aria-expanded={panelOpen}
          onClick={() => setPanelOpen((open) => !open)}
        >
          {texts.importJson}
        </button>
      </div>
      {panelOpen && <ImportPanel texts={texts} locale={locale} />}
    </Section>
  );
}

function ImportPanel({ texts, locale }: { texts: SettingsTexts; locale: string }) {
  const [state, dispatch] = useReducer(importPanelReducer, undefined, () => initialImportPanel(newIdempotencyKey()));
  const input = useRef<HTMLInputElement>(null);
  const busy = state.reading || state.importing;

  const refuse = (message: string) => {
    if (input.current) input.current.value = '';
    dispatch({ type: 'file-refused', error: message });
  };

  const onFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    dispatch({ type: 'file-chosen', key: newIdempotencyKey() });
    if (!file) {
      dispatch({ type: 'file-refused', error: null });
      return;
    }
    if (!checkImportSize(file.size)) {
      refuse(texts.fileTooLarge);
      return;
    }
    let text: string;
    try {
      text = await file.text();
    } catch {
      refuse(texts.invalidFile);
      return;
    }
    const checked = checkImportText(text);
    if (!checked.ok) {
      refuse(texts.invalidFile);
      return;
    }
    dispatch({ type: 'file-read', payload: checked.text, fileName: file.name });
  };

  const run = async () => {
    if (!canImport(state) || state.payload === null) return;
    dispatch({ type: 'import-started' });
    try {
      const result = await importData(state.payload, state.updateExisting, state.idempotencyKey);
      dispatch({ type: 'import-finished', result });
      announceDataChanged();
    } catch (error) {
      dispatch({ type: 'import-failed', error: settingsErrorText(error, locale) });
    }
  };

  const warnings = state.result?.warnings ?? [];
  const shown = state.allWarnings ? warnings : warnings.slice(0, WARNINGS_SHOWN);
  return (
    <div className="import-panel">
      <label className="field">
        <span className="field-label">{texts.jsonFile}</span>
        <input
          ref={input}
          className="input"
          type="file"
          accept=".json,application/json"
          disabled={busy}
          onChange={onFile}
        />
        <span className="field-hint">{texts.jsonFileHint}</span>
      </label>
      {state.fileName && <p className="import-file-name">{state.fileName}</p>}
      <label className="field field-check">
        <span>
          <input
            type="checkbox"
            checked={state.updateExisting}
            disabled={busy}
            onChange={(event) =>
              dispatch({ type: 'option', updateExisting: event.target.checked, key: newIdempotencyKey() })
            }
          />{' '}
          {texts.updateExisting}
        </span>
        <span className="field-hint">{texts.updateExistingHint}</span>
      </label>
      <div className="settings-actions">
        <button type="button" className="btn btn-primary" disabled={!canImport(state)} onClick={run}>
          {state.importing ? texts.importing : texts.importNow}
        </button>
      </div>
      {state.result && (
        <div className="import-result" role="status">
          <dl className="import-counts">
            {(
              [
                [texts.imported, state.result.imported],
                [texts.updated, state.result.updated],
                [texts.unchanged, state.result.unchanged],
                [texts.skipped, state.result.skipped],
                [texts.linksImported, state.result.relations_imported],
              ] as const
            ).map(([label, count]) => (
              <div key={label} className="import-count">
                <dt>{label}</dt>
                <dd>{count}</dd>
              </div>
            ))}
          </dl>
          {warnings.length > 0 && (
            <>
              <h3 className="import-warnings-title">
                {texts.warnings} ({warnings.length})
              </h3>
              <ul className="import-warnings">
                {shown.map((warning, index) => (
                  <li key={index}>{translateMessage(warning, locale)}</li>
                ))}
              </ul>
              {warnings.length > shown.length && (
                <button
                  type="button"
                  className="btn btn-small btn-ghost"
                  onClick={() => dispatch({ type: 'show-all-warnings' })}
                >
                  {texts.showAllWarnings}
                </button>
              )}
            </>
          )}
        </div>
      )}
      {state.error && (
        <p className="form-error" role="alert">
          {state.error}
        </p>
      )}
    </div>
  );
}
