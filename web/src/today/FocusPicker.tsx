import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { listItems, type Item } from '../items/api';
import { EmptyLine } from '../ui/EmptyLine';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';

const loadOpenActions = () => listItems({ type: 'action', status: 'open', limit: 100, order: 'due', dir: 'asc' });

/** The open actions, soonest due first, as buttons; pressing one picks it. */
export function FocusPicker({ onSelect, disabled = false }: { onSelect: (item: Item) => void; disabled?: boolean }) {
  const { t } = useLocale();
  const actions = useResource(loadOpenActions, []);
  if (actions.loading && !actions.data) return <LoadingSkeleton rows={6} />;
  if (actions.error) return <p className="error-note">{actions.error}</p>;
  const items = actions.data?.items ?? [];
  if (items.length === 0) return <EmptyLine line={t('Nenhum Next disponível. Crie um em “Novo Next”.')} />;
  return (
    <div className="focus-options">
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          className="btn focus-option"
          disabled={disabled}
          onClick={() => onSelect(item)}
        >
          {item.title}
        </button>
      ))}
    </div>
  );
}
