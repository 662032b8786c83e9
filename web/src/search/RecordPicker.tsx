import { useMemo, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { typeLabel } from '../items/vocabulary';
import { PICKER_DEBOUNCE_MS, useItemSearch } from './useItemSearch';

export function RecordPicker({
  placeholder = 'Buscar por título ou conteúdo…',
  types,
  onSelect,
  autoFocus = false,
}: {
  placeholder?: string;
  types?: string;
  onSelect: (item: Item) => void;
  autoFocus?: boolean;
}) {
  const { t, locale } = useLocale();
  const [query, setQuery] = useState('');
  const [used, setUsed] = useState(false);
  const { results, error, ready } = useItemSearch(query, true, PICKER_DEBOUNCE_MS);
  const allowed = useMemo(() => (types ? new Set(types.split(',').map((type) => type.trim())) : null), [types]);
  const shown = allowed ? results.filter((item) => allowed.has(item.type)) : results;

  return (
    <div className="picker">
      <input
        className="input"
        value={query}
        autoFocus={autoFocus}
        placeholder={t(placeholder)}
        aria-label={t(placeholder)}
        onFocus={() => setUsed(true)}
        onChange={(event) => {
          setUsed(true);
          setQuery(event.target.value);
        }}
      />
      {used && ready && (
        <div className="picker-results" role="listbox">
          {error ? (
            <p className="error-note">{error}</p>
          ) : shown.length === 0 ? (
            <p className="picker-empty">{t('Nada encontrado.')}</p>
          ) : (
            shown.map((item) => (
              <button
                key={item.id}
                type="button"
                role="option"
                aria-selected="false"
                className="picker-result"
                onClick={() => {
                  onSelect(item);
                  setQuery('');
                  setUsed(false);
                }}
              >
                <span className="picker-title">{item.title}</span>
                <span className="picker-type">{typeLabel(item.type, locale)}</span>
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}
