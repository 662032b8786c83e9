// One item in full, at /i/:id: every edit, command, relation, person, note and undo.
// The page never patches its copy: each change is followed by a fresh read.
import { lazy, Suspense, useState } from 'react';
import { Navigate, useParams } from 'react-router-dom';
import { useResource } from '../../api/useResource';
import { useLocale } from '../../i18n/LocaleContext';
import { LazyItemNotes } from '../../notes/lazy';
import { listPeople } from '../../people/api';
import { LoadingSkeleton } from '../../ui/LoadingSkeleton';
import { ModalDialog } from '../../ui/ModalDialog';
import { Section } from '../../ui/Section';
import { getItem, listItems, type Item } from '../api';
import { useToday } from '../useToday';
import { DetailsSection } from './DetailsSection';
import { LinkPersonDialog, LinkRecordDialog, MoveDialog, ProgressDialog } from './dialogs';
import { MeetingOutcomeForm } from './MeetingOutcomeForm';
import { notesOf, type ItemDetail } from './model';
import { PageHead } from './PageHead';
import {
  BlockedBySection,
  ContentSection,
  HistorySection,
  OriginatedSection,
  PeopleSection,
  ProjectSections,
  RelationsSection,
  WaitingOnThisSection,
} from './sections';
import { useItemOperation } from './useItemOperation';
import './item-page.css';

// The waiting list loads this form on demand; so does this page.
const FollowUpForm = lazy(() =>
  import('../../lists/FollowUpForm').then((module) => ({ default: module.FollowUpForm })),
);

type Dialog = 'move' | 'progress' | 'outcomes' | 'person' | 'record';
const MOVABLE = new Set(['action', 'waiting', 'someday']);

interface Choices {
  people: Item[];
  projects: Item[];
  goals: Item[];
}

async function loadChoices(): Promise<Choices> {
  const [people, projects, goals] = await Promise.all([
    listPeople(),
    listItems({ type: 'project', status: 'active', order: 'title', dir: 'asc', limit: 100 }),
    listItems({ type: 'goal', status: 'active', order: 'title', dir: 'asc', limit: 50 }),
  ]);
  return { people: people.items, projects: projects.items, goals: goals.items };
}

function Toggle({ on, label, onClick }: { on: boolean; label: string; onClick: () => void }) {
  const { t } = useLocale();
  return (
    <button
      type="button"
      className={on ? 'btn btn-small' : 'btn btn-small btn-ghost'}
      aria-pressed={on}
      onClick={onClick}
    >
      {t(label)}
    </button>
  );
}

function ItemView({ item, choices, reload }: { item: ItemDetail; choices: Choices; reload: () => void }) {
  const { t } = useLocale();
  const today = useToday();
  const { run, saveField } = useItemOperation(item, reload);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [editingContent, setEditingContent] = useState(false);
  const toggle = (name: Dialog) => setDialog(dialog === name ? null : name);
  const close = () => setDialog(null);

  return (
    <div className="item-page">
      <PageHead item={item} run={run} saveField={saveField} reload={reload} />
      {item.needs_review && (
        <div className="review-banner" role="note">
          <span>{item.review_note || t('Este registro foi criado a partir de uma referência a revisar.')}</span>
          <button
            type="button"
            className="btn btn-small"
            onClick={() => void saveField({ needs_review: false }, 'Revisão concluída.')}
          >
            {t('marcar revisado')}
          </button>
        </div>
      )}
      <div className="toolbar">
        {MOVABLE.has(item.type) && <Toggle on={dialog === 'move'} label="mover" onClick={() => toggle('move')} />}
        <Toggle on={dialog === 'progress'} label="andamento" onClick={() => toggle('progress')} />
        {item.type === 'meeting' && (
          <Toggle on={dialog === 'outcomes'} label="encaminhar" onClick={() => toggle('outcomes')} />
        )}
        <Toggle on={editingContent} label="editar conteúdo" onClick={() => setEditingContent(!editingContent)} />
      </div>

      <ContentSection
        item={item}
        editing={editingContent}
        onSave={(content) => {
          void saveField({ content }, 'Conteúdo salvo.').finally(() => setEditingContent(false));
        }}
      />
      <LazyItemNotes itemId={item.id} notes={notesOf(item)} onSaved={reload} />
      <DetailsSection
        item={item}
        projects={choices.projects}
        goals={choices.goals}
        today={today}
        saveField={saveField}
      />
      <BlockedBySection item={item} />
      <WaitingOnThisSection item={item} run={run} />
      {item.type === 'waiting' && item.status === 'waiting' && (
        <Section
          title={t('Acompanhamento')}
          hint={t('Registrar um acompanhamento não significa que uma mensagem foi enviada.')}
        >
          <Suspense fallback={<LoadingSkeleton rows={2} />}>
            <FollowUpForm item={item} today={today} onDone={reload} />
          </Suspense>
        </Section>
      )}
      {item.type === 'project' && <ProjectSections item={item} reload={reload} />}
      <PeopleSection item={item} run={run} onLink={() => setDialog('person')} />
      <RelationsSection item={item} run={run} onLink={() => setDialog('record')} />
      <OriginatedSection item={item} />
      <HistorySection item={item} run={run} />

      {dialog === 'move' && <MoveDialog item={item} people={choices.people} today={today} run={run} onClose={close} />}
      {dialog === 'progress' && <ProgressDialog item={item} reload={reload} onClose={close} />}
      {dialog === 'outcomes' && (
        <ModalDialog title="Encaminhamentos" onClose={close}>
          <MeetingOutcomeForm meeting={item} people={choices.people} onDone={reload} />
        </ModalDialog>
      )}
      {dialog === 'person' && <LinkPersonDialog item={item} people={choices.people} reload={reload} onClose={close} />}
      {dialog === 'record' && <LinkRecordDialog item={item} run={run} onClose={close} />}
    </div>
  );
}

const NO_CHOICES: Choices = { people: [], projects: [], goals: [] };

export function ItemPage() {
  const { id = '' } = useParams();
  const { t } = useLocale();
  const resource = useResource(() => getItem(id).then((answer) => answer.item as ItemDetail), [id]);
  // The selectors can wait: the page shows without them and fills them in when they come.
  const choices = useResource(loadChoices, []);
  const item = resource.data;

  if (resource.loading && (!item || item.id !== id)) return <LoadingSkeleton detail />;
  if (resource.error || !item) {
    return <p className="error-note">{resource.error ?? t('Registro não encontrado.')}</p>;
  }
  if (item.type === 'review') return <Navigate to={`/reviews/${encodeURIComponent(item.id)}`} replace />;
  // A new item starts with every editor closed and every dialog shut.
  return <ItemView key={id} item={item} choices={choices.data ?? NO_CHOICES} reload={resource.reload} />;
}
