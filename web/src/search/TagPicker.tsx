import { useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { listTags } from '../items/api';
import { compareTags, formatTags, MAX_TAG_LENGTH, normalizeTag, normalizeTagList } from '../items/tags';

interface Option {
  tag: string;
  create: boolean;
}

/** The options offered for a query: known tags containing it, then "create" when new. */
export function tagOptions(
  catalogue: readonly string[],
  value: readonly string[],
  query: string,
  allowCreate: boolean,
) {
  const normalized = normalizeTag(query);
  const known = [...new Set([...catalogue, ...value])].sort(compareTags);
  const listed: Option[] = known.filter((tag) => tag.includes(normalized)).map((tag) => ({ tag, create: false }));
  if (allowCreate && normalized && !known.includes(normalized)) listed.push({ tag: normalized, create: true });
  return listed;
}

export function TagPicker({
  value,
  onChange,
  type,
  allowCreate = true,
  expanded = false,
}: {
  value: string[];
  onChange: (tags: string[]) => void;
  type?: string;
  allowCreate?: boolean;
  expanded?: boolean;
}) {
  const { t } = useLocale();
  const catalogue = useResource(() => listTags(type), [type]);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [current, setCurrent] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const box = useRef<HTMLInputElement>(null);
  const disclosure = useRef<HTMLButtonElement>(null);
  const listId = useId();
  const shown = expanded || open;
  const tags = catalogue.data?.tags;
  const options = useMemo(() => tagOptions(tags ?? [], value, query, allowCreate), [tags, value, query, allowCreate]);
  const active = options.length === 0 ? -1 : Math.min(current, options.length - 1);

  const toggle = (option: Option) => {
    const next = value.includes(option.tag) ? value.filter((tag) => tag !== option.tag) : [...value, option.tag];
    const result = normalizeTagList(next);
    if (!result.ok) {
      setError(result.error || 'Tag inválida.');
    } else {
      setError(null);
      onChange(result.value);
    }
    if (option.create) setQuery('');
    box.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.metaKey || event.ctrlKey || event.nativeEvent.isComposing) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (options.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      const next = (active + step + options.length) % options.length;
      setCurrent(next);
      document.getElementById(`${listId}-${next}`)?.scrollIntoView?.({ block: 'nearest' });
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (active >= 0) toggle(options[active]);
    }
  };

  const close = () => {
    setOpen(false);
    disclosure.current?.focus();
  };

  let note: string | null = null;
  if (catalogue.loading && !catalogue.data) note = 'Carregando tags…';
  else if (options.length === 0) {
    note = query.trim()
      ? 'Nenhuma tag encontrada.'
      : allowCreate
        ? 'Digite para criar a primeira tag.'
        : 'Nenhuma tag nesta aba.';
  }

  return (
    <div
      className={expanded ? 'tag-picker tag-picker-expanded' : 'tag-picker'}
      onKeyDown={(event) => {
        if (expanded || !open || event.key !== 'Escape' || event.nativeEvent.isComposing) return;
        event.preventDefault();
        event.stopPropagation();
        close();
      }}
    >
      {!expanded && (
        <button
          ref={disclosure}
          type="button"
          className="tag-disclosure"
          aria-expanded={open}
          onClick={() => {
            setOpen(!open);
            if (!open) window.requestAnimationFrame(() => box.current?.focus());
          }}
        >
          tags{' '}
          {value.length > 0 ? (
            <span className="tag-disclosure-value">{formatTags(value)}</span>
          ) : (
            <span className="tag-disclosure-empty">{t('+ adicionar')}</span>
          )}
        </button>
      )}
      {shown && (
        <div className="tag-picker-body">
          <div className="tag-search-line">
            <span aria-hidden="true">#</span>
            <input
              ref={box}
              className="input tag-search"
              role="combobox"
              aria-expanded="true"
              aria-controls={listId}
              aria-activedescendant={active >= 0 ? `${listId}-${active}` : undefined}
              aria-label={t(allowCreate ? 'Buscar ou criar tag' : 'Buscar tags')}
              placeholder={t(allowCreate ? 'Buscar ou criar…' : 'Buscar tags…')}
              maxLength={MAX_TAG_LENGTH}
              value={query}
              onChange={(event) => {
                setQuery(event.target.value);
                setCurrent(0);
              }}
              onKeyDown={onKeyDown}
            />
          </div>
          <ul
            className="tag-options"
            id={listId}
            role="listbox"
            aria-multiselectable="true"
            aria-label={t('Tags disponíveis')}
          >
            {options.map((option, index) => {
              const chosen = !option.create && value.includes(option.tag);
              const classes = [option.create ? 'tag-option tag-create' : 'tag-option'];
              if (index === active) classes.push('tag-option-current');
              return (
                <li
                  key={`${option.create ? '+' : ''}${option.tag}`}
                  id={`${listId}-${index}`}
                  role="option"
                  aria-selected={chosen}
                  className={classes.join(' ')}
                  onPointerMove={() => setCurrent(index)}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => toggle(option)}
                >
                  {option.create ? (
                    <>
                      {t('criar')} #{option.tag} <span className="modal-key">↵</span>
                    </>
                  ) : (
                    <>
                      #{option.tag} {chosen && <span aria-hidden="true">✓</span>}
                    </>
                  )}
                </li>
              );
            })}
          </ul>
          {note && <p className="tag-note">{t(note)}</p>}
          {catalogue.error && (
            <p className="error-note" role="alert">
              {catalogue.error}{' '}
              <button type="button" className="btn btn-small btn-ghost" onClick={catalogue.reload}>
                {t('tentar novamente')}
              </button>
            </p>
          )}
          {error && (
            <p className="error-note" role="alert">
              {t(error)}
            </p>
          )}
          {!expanded && (
            <button type="button" className="btn btn-small btn-ghost tag-picker-done" onClick={close}>
              {t('pronto')}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
