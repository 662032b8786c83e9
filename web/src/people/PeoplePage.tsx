// The people list: person cards in a grid and the create dialog.
import { useState, type MouseEvent } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import { createItem } from '../items/api';
import { isClosedStatus } from '../items/vocabulary';
import { failureMessage } from '../lists/errors';
import { CreateButton, ListFrame } from '../lists/ListFrame';
import { useListFilters } from '../lists/useListFilters';
import { usePagedItems } from '../lists/usePagedItems';
import { useRowSelection } from '../search/selection';
import { TagButton } from '../search/TagButton';
import { TagPicker } from '../search/TagPicker';
import { Chip } from '../ui/Chip';
import { EmptyLine } from '../ui/EmptyLine';
import { TextField } from '../ui/fields';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import type { PersonEntry } from './api';
import { personMetaParts } from './people';
import './people.css';

const BASE = { type: 'person', order: 'title', dir: 'asc' } as const;
const INTERACTIVE = 'a, button, input, select, textarea, label';

export const personPath = (id: string) => `/people/${encodeURIComponent(id)}`;

function PersonCard({ person }: { person: PersonEntry }) {
  const { t, locale } = useLocale();
  const navigate = useNavigate();
  const key = `person:${person.id}`;
  const { selected, select } = useRowSelection(key);
  const parts = personMetaParts(person, locale);
  const classes = ['person-card', 'list-entry'];
  if (isClosedStatus(person.status)) classes.push('item-closed');
  if (selected) classes.push('item-selected');
  const onClick = (event: MouseEvent<HTMLElement>) => {
    if ((event.target as HTMLElement).closest(INTERACTIVE)) return;
    navigate(personPath(person.id));
  };
  return (
    <article
      className={classes.join(' ')}
      tabIndex={0}
      aria-label={person.title}
      aria-current={selected ? true : undefined}
      data-command-row={key}
      data-item-id={person.id}
      data-item-title={person.title}
      onFocus={select}
      onClick={onClick}
    >
      <Link className="person-name item-title" to={personPath(person.id)} data-row-open="">
        {person.title}
      </Link>
      <div className="person-meta">
        {parts.length > 0 && <span>{parts.join(', ')} </span>}
        <TagButton item={person} />
        {person.needs_review && <Chip tone="warn">{t('revisar')}</Chip>}
      </div>
    </article>
  );
}

function NewPersonDialog({ onClose }: { onClose: () => void }) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const navigate = useNavigate();
  const [name, setName] = useState('');
  const [tags, setTags] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    const title = name.trim();
    if (!title || busy) return;
    setBusy(true);
    try {
      const answer = await createItem({ type: 'person', title, tags });
      setName('');
      setTags([]);
      onClose();
      notify(t('Pessoa criada.'));
      navigate(personPath(answer.item.id));
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível criar.', locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <ModalDialog title={t('Nova pessoa')} onClose={onClose}>
      <form
        className="create-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <TextField label="Nome" value={name} onChange={setName} onEnter={() => void submit()} wide />
        <TagPicker value={tags} onChange={setTags} />
        <div className="form-actions">
          <ModalCommand primary type="submit" disabled={busy}>
            {t('Criar pessoa')}
          </ModalCommand>
        </div>
      </form>
    </ModalDialog>
  );
}

export default function PeoplePage() {
  const { t } = useLocale();
  const filters = useListFilters('person', 'open');
  const paged = usePagedItems(filters, BASE);
  const [creating, setCreating] = useState(false);
  const people = paged.items as PersonEntry[];

  return (
    <ListFrame
      path={t('pessoas')}
      filters={filters}
      paged={paged}
      actions={<CreateButton label={t('Nova pessoa')} onClick={() => setCreating(true)} />}
    >
      {people.length === 0 ? (
        paged.loaded && !filters.active && !paged.error && <EmptyLine line={t('Nenhuma pessoa cadastrada.')} />
      ) : (
        <div className="people-grid">
          {people.map((person) => (
            <PersonCard key={person.id} person={person} />
          ))}
        </div>
      )}
      {creating && <NewPersonDialog onClose={() => setCreating(false)} />}
    </ListFrame>
  );
}
