// The item page's bar: the type's path, the title that edits in place, the status chips
// and the status commands the item allows.
import { useState } from 'react';
import { Link } from 'react-router-dom';
import { useLocale } from '../../i18n/LocaleContext';
import { Chip } from '../../ui/Chip';
import { PageBar } from '../../ui/PageBar';
import { useNotify } from '../../ui/toast';
import { runItemAction, type ItemAction } from '../api';
import { completeItem } from '../complete';
import { isClosedStatus, statusLabel, typePathName } from '../vocabulary';
import { LineBox } from './LineBox';
import type { ItemDetail } from './model';
import type { RunOperation } from './useItemOperation';

const COMPLETABLE = new Set(['action', 'waiting', 'agenda', 'meeting', 'project', 'goal']);
const OUTCOMES = new Set(['project', 'goal']);
const itemPath = (id: string) => `/i/${encodeURIComponent(id)}`;

function TitleEditor({ title, onSave }: { title: string; onSave: (title: string) => void }) {
  const { t } = useLocale();
  const [editing, setEditing] = useState(false);
  if (editing) {
    return (
      <LineBox
        initial={title}
        label="Título"
        className="page-bar-input"
        onCommit={(text) => {
          setEditing(false);
          const next = text.trim();
          // A blank or unchanged title only closes the box.
          if (next && next !== title) onSave(next);
        }}
        onCancel={() => setEditing(false)}
      />
    );
  }
  return (
    <button type="button" className="page-bar-title" title={t('Clique para editar')} onClick={() => setEditing(true)}>
      {title}
    </button>
  );
}

export function PageHead({
  item,
  run,
  saveField,
  reload,
}: {
  item: ItemDetail;
  run: RunOperation;
  saveField: (change: { title: string }, done: string) => Promise<boolean>;
  reload: () => void;
}) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const closed = isClosedStatus(item.status);
  const outcome = OUTCOMES.has(item.type);
  const action = (name: ItemAction, done: string, note?: string) =>
    run(() => runItemAction(item.id, name, note), t(done));

  const meta = (
    <>
      <Chip>{statusLabel(item.status, locale)}</Chip>
      {item.blocked && <Chip tone="warn">{t('bloqueada')}</Chip>}
      {item.status === 'suggested' && <Chip tone="dim">{t('sugestão')}</Chip>}
      {item.project && (
        <Chip tone="accent">
          <Link to={itemPath(item.project.id)}>{item.project.title}</Link>
        </Chip>
      )}
      {item.goal && (
        <Chip tone="accent">
          <Link to={itemPath(item.goal.id)}>{item.goal.title}</Link>
        </Chip>
      )}
    </>
  );

  const actions = (
    <>
      {item.status === 'suggested' && (
        <button type="button" className="btn btn-primary" onClick={() => void action('adopt', 'Sugestão adotada.')}>
          {t('Adotar')}
        </button>
      )}
      {COMPLETABLE.has(item.type) && !closed && (
        <button
          type="button"
          className="btn btn-primary"
          onClick={() => void completeItem(item, { locale, notify, reload })}
        >
          {t('Concluir')}
        </button>
      )}
      {closed ? (
        <button type="button" className="btn" onClick={() => void action('reopen', 'Reaberta.')}>
          {t('Reabrir')}
        </button>
      ) : (
        <button type="button" className="btn" onClick={() => void action('cancel', 'Cancelada.', t('Cancelada.'))}>
          {t('Cancelar')}
        </button>
      )}
      {outcome && !closed && (
        <button type="button" className="btn" onClick={() => void action('pause', 'Pausado.')}>
          {t('Pausar')}
        </button>
      )}
      {outcome && item.status === 'paused' && (
        <button type="button" className="btn" onClick={() => void action('resume', 'Retomado.')}>
          {t('Retomar')}
        </button>
      )}
      {outcome && closed && (
        <button type="button" className="btn" onClick={() => void action('archive', 'Arquivado.')}>
          {t('Arquivar')}
        </button>
      )}
    </>
  );

  return (
    <PageBar
      path={typePathName(item.type, locale)}
      label={<TitleEditor title={item.title} onSave={(title) => void saveField({ title }, 'Título atualizado.')} />}
      meta={meta}
      actions={actions}
    />
  );
}
