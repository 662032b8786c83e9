import { lazy, Suspense, useRef, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { formatTags } from '../items/tags';
import { AnchoredPopover } from '../ui/AnchoredPopover';

// The editor and its picker load when a user first opens one, not with every list.
const TagEditor = lazy(() => import('./TagEditor').then((module) => ({ default: module.TagEditor })));

export function TagButton({ item, variant = 'inline' }: { item: Item; variant?: 'inline' | 'field' | 'control' }) {
  const { t } = useLocale();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const tags = item.tags ?? [];
  const classes = ['item-tags'];
  if (variant === 'field') classes.push('tags-field');
  if (variant === 'control') classes.push('tags-control');

  const close = () => {
    setOpen(false);
    button.current?.focus({ preventScroll: true });
  };

  return (
    <span className={classes.join(' ')} onClick={(event) => event.stopPropagation()}>
      <button
        ref={button}
        type="button"
        className={tags.length > 0 ? 'tags-edit has-tags' : 'tags-edit tags-empty'}
        aria-label={t('Editar tags de {0}', item.title)}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {tags.length > 0 ? formatTags(tags) : variant === 'field' ? t('adicionar') : 'tags +'}
      </button>
      {open && (
        <AnchoredPopover
          anchor={button.current}
          label={t('Tags de {0}', item.title)}
          className="tag-editor"
          onClose={close}
        >
          <Suspense fallback={null}>
            <TagEditor item={item} onClose={close} />
          </Suspense>
        </AnchoredPopover>
      )}
    </span>
  );
}
