import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import { typeLabel } from '../items/vocabulary';
import { isModalOpen } from '../ui/ModalDialog';
import { PALETTE_DEBOUNCE_MS, useItemSearch } from './useItemSearch';

export const SEARCH_EVENT = 'orvane:search';

export function SearchPalette() {
  const { t, locale } = useLocale();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const box = useRef<HTMLInputElement>(null);
  const { results, ready } = useItemSearch(query, open, PALETTE_DEBOUNCE_MS);

  useEffect(() => setSelected(0), [results]);

  const show = () => {
    setQuery('');
    setSelected(0);
    setOpen(true);
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'k') {
        event.preventDefault();
        if (isModalOpen()) return;
        setOpen((was) => {
          if (!was) setQuery('');
          return !was;
        });
        return;
      }
      if (event.key === 'Escape') setOpen(false);
    };
    const onSearch = () => show();
    window.addEventListener('keydown', onKey);
    window.addEventListener(SEARCH_EVENT, onSearch);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener(SEARCH_EVENT, onSearch);
    };
  }, []);

  useEffect(() => {
    if (open) box.current?.focus();
  }, [open]);

  if (!open) return null;

  const go = (index: number) => {
    const item = results[index];
    if (!item) return;
    setOpen(false);
    navigate(`/i/${encodeURIComponent(item.id)}`);
  };

  return (
    <div className="palette-backdrop" onMouseDown={(event) => event.target === event.currentTarget && setOpen(false)}>
      <div className="palette" role="dialog" aria-modal="true" aria-label={t('Buscar registros')}>
        <input
          ref={box}
          className="palette-input"
          value={query}
          placeholder={t('Buscar registros…')}
          aria-label={t('Buscar registros')}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'ArrowDown') {
              event.preventDefault();
              setSelected((index) => Math.min(index + 1, Math.max(results.length - 1, 0)));
            } else if (event.key === 'ArrowUp') {
              event.preventDefault();
              setSelected((index) => Math.max(index - 1, 0));
            } else if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
              event.preventDefault();
              go(selected);
            }
          }}
        />
        {ready ? (
          <div className="palette-results" role="listbox">
            {results.length === 0 ? (
              <p className="palette-empty">{t('Nada encontrado.')}</p>
            ) : (
              results.map((item, index) => (
                <button
                  key={item.id}
                  type="button"
                  role="option"
                  aria-selected={index === selected}
                  className={index === selected ? 'palette-result active' : 'palette-result'}
                  onPointerEnter={() => setSelected(index)}
                  onClick={() => go(index)}
                >
                  <span className="palette-title">{item.title}</span>
                  <span className="palette-type">{typeLabel(item.type, locale)}</span>
                </button>
              ))
            )}
          </div>
        ) : (
          <p className="palette-hint">
            {t('Digite ao menos dois caracteres.')} <span className="keyboard-hint">{t('Enter abre, esc fecha.')}</span>
          </p>
        )}
      </div>
    </div>
  );
}
