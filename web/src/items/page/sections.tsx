// The item page's lists: content, blockers, dependants, project work, people, links,
// what originated here and the history with its undo.
import { useState } from 'react';
import { Link } from 'react-router-dom';
import { useLocale } from '../../i18n/LocaleContext';
import { failureMessage } from '../../lists/errors';
import { Chip } from '../../ui/Chip';
import { MarkdownView } from '../../ui/MarkdownView';
import { Section } from '../../ui/Section';
import { useNotify } from '../../ui/toast';
import { createItem, removeItemPerson, removeRelation, revertEvent, type PersonRole } from '../api';
import { formatDateTime } from '../dates';
import { relationLabel, roleLabel, statusLabel } from '../vocabulary';
import { canRevert, describeEvent } from './history';
import { historyOf, originatedHere, titleMap, waitingOnThis, type ItemDetail } from './model';
import type { RunOperation } from './useItemOperation';

const itemPath = (id: string) => `/i/${encodeURIComponent(id)}`;

function RemoveButton({ label, onClick }: { label: string; onClick: () => void }) {
  const { t } = useLocale();
  return (
    <button
      type="button"
      className="btn btn-small btn-ghost"
      aria-label={`${t('remover')}: ${label}`}
      onClick={onClick}
    >
      {t('remover')}
    </button>
  );
}

function ContentEditor({ initial, onSave }: { initial: string; onSave: (content: string) => void }) {
  const { t } = useLocale();
  // The draft starts from the content on screen each time editing opens.
  const [draft, setDraft] = useState(initial);
  return (
    <div className="content-editor">
      <textarea
        className="input textarea"
        rows={10}
        aria-label={t('Conteúdo em Markdown')}
        value={draft}
        onChange={(event) => setDraft(event.target.value)}
      />
      <div className="form-actions">
        <button type="button" className="btn btn-primary" onClick={() => onSave(draft)}>
          {t('Salvar conteúdo')}
        </button>
      </div>
    </div>
  );
}

export function ContentSection({
  item,
  editing,
  onSave,
}: {
  item: ItemDetail;
  editing: boolean;
  onSave: (content: string) => void;
}) {
  const { t } = useLocale();
  return (
    <Section title={t('Conteúdo')}>
      {editing ? (
        <ContentEditor initial={item.content ?? ''} onSave={onSave} />
      ) : item.content ? (
        <MarkdownView text={item.content} />
      ) : (
        <p className="muted">{t('Sem conteúdo.')}</p>
      )}
    </Section>
  );
}

export function BlockedBySection({ item }: { item: ItemDetail }) {
  const { t, locale } = useLocale();
  const blockers = item.blockers ?? [];
  if (!item.blocked || blockers.length === 0) return null;
  return (
    <Section title={t('Bloqueada por')} count={blockers.length}>
      <ul className="link-list">
        {blockers.map((blocker) => (
          <li key={blocker.id}>
            <Link to={itemPath(blocker.id)}>{blocker.title}</Link>{' '}
            <Chip tone="dim">{statusLabel(blocker.status, locale)}</Chip>
          </li>
        ))}
      </ul>
    </Section>
  );
}

export function WaitingOnThisSection({ item, run }: { item: ItemDetail; run: RunOperation }) {
  const { t, locale } = useLocale();
  const dependants = waitingOnThis(item);
  if (dependants.length === 0) return null;
  return (
    <Section title={t('Aguardam esta ação')} count={dependants.length}>
      <ul className="link-list">
        {dependants.map((relation) => {
          const title = relation.from_title || t('Registro vinculado');
          return (
            <li key={relation.id}>
              <Link to={itemPath(relation.from_id)}>{title}</Link>{' '}
              {relation.from_status && <Chip tone="dim">{statusLabel(relation.from_status, locale)}</Chip>}{' '}
              <RemoveButton
                label={title}
                onClick={() => void run(() => removeRelation(item.id, relation.id), t('Relação removida.'))}
              />
            </li>
          );
        })}
      </ul>
    </Section>
  );
}

export function ProjectSections({ item, reload }: { item: ItemDetail; reload: () => void }) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const [title, setTitle] = useState('');
  const [busy, setBusy] = useState(false);
  const nextActions = item.next_actions ?? [];
  const waiting = item.waiting_on ?? [];

  const create = async () => {
    const trimmed = title.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      const answer = await createItem({ type: 'action', title: trimmed, project_id: item.id });
      notify(t('Next {0} criado.', answer.item?.title ?? trimmed));
      setTitle('');
      reload();
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível criar.', locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <Section title="Next" count={nextActions.length}>
        {nextActions.length === 0 ? (
          <p className="muted">{t('Projeto ativo sem next. Defina um abaixo.')}</p>
        ) : (
          <ul className="link-list">
            {nextActions.map((action) => (
              <li key={action.id}>
                <Link to={itemPath(action.id)}>{action.title}</Link>
              </li>
            ))}
          </ul>
        )}
        <div className="inline-create">
          <input
            className="input"
            aria-label={t('Novo Next')}
            placeholder={t('Novo Next')}
            value={title}
            onChange={(event) => setTitle(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
              event.preventDefault();
              void create();
            }}
          />
          <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void create()}>
            {t('Criar')}
          </button>
        </div>
      </Section>
      {waiting.length > 0 && (
        <Section title={t('Waiting do projeto')} count={waiting.length}>
          <ul className="link-list">
            {waiting.map((entry) => (
              <li key={entry.id}>
                <Link to={itemPath(entry.id)}>{entry.title}</Link>{' '}
                {entry.follow_up_date && <Chip tone="dim">{`follow-up ${entry.follow_up_date}`}</Chip>}
              </li>
            ))}
          </ul>
        </Section>
      )}
    </>
  );
}

export function PeopleSection({ item, run, onLink }: { item: ItemDetail; run: RunOperation; onLink: () => void }) {
  const { t, locale } = useLocale();
  const people = item.people ?? [];
  return (
    <Section
      title={t('Pessoas')}
      count={people.length}
      actions={
        <button type="button" className="btn btn-small btn-ghost" onClick={onLink}>
          {t('vincular')}
        </button>
      }
    >
      {people.length > 0 && (
        <ul className="link-list">
          {people.map((person) => {
            const name = person.name || t('Pessoa vinculada');
            return (
              <li key={`${person.person_id}:${person.role}`}>
                <Link to={`/people/${encodeURIComponent(person.person_id)}`}>{name}</Link>{' '}
                <Chip tone="dim">{roleLabel(person.role, locale)}</Chip>{' '}
                <RemoveButton
                  label={name}
                  onClick={() =>
                    void run(
                      () => removeItemPerson(item.id, person.person_id, person.role as PersonRole),
                      t('Pessoa desvinculada.'),
                    )
                  }
                />
              </li>
            );
          })}
        </ul>
      )}
    </Section>
  );
}

export function RelationsSection({ item, run, onLink }: { item: ItemDetail; run: RunOperation; onLink: () => void }) {
  const { t, locale } = useLocale();
  const relations = item.relations ?? [];
  return (
    <Section
      title={t('Relações')}
      count={relations.length}
      actions={
        <button type="button" className="btn btn-small btn-ghost" onClick={onLink}>
          {t('relacionar')}
        </button>
      }
    >
      {relations.length > 0 && (
        <ul className="link-list">
          {relations.map((relation) => {
            const incoming = relation.to_id === item.id;
            const otherId = incoming ? relation.from_id : relation.to_id;
            const title = (incoming ? relation.from_title : relation.to_title) || t('Registro vinculado');
            return (
              <li key={relation.id} className="relation">
                <Chip>{relationLabel(relation.kind, locale)}</Chip>{' '}
                <span className="relation-arrow" aria-hidden="true">
                  {incoming ? '←' : '→'}
                </span>{' '}
                <Link to={itemPath(otherId)}>{title}</Link>{' '}
                <RemoveButton
                  label={title}
                  onClick={() => void run(() => removeRelation(item.id, relation.id), t('Relação removida.'))}
                />
              </li>
            );
          })}
        </ul>
      )}
    </Section>
  );
}

export function OriginatedSection({ item }: { item: ItemDetail }) {
  const { t } = useLocale();
  const created = originatedHere(item);
  if (created.length === 0) return null;
  return (
    <Section title={t('Originou')} count={created.length}>
      <ul className="link-list">
        {created.map((relation) => (
          <li key={relation.id}>
            <Link to={itemPath(relation.from_id)}>{relation.from_title || t('Registro vinculado')}</Link>
          </li>
        ))}
      </ul>
    </Section>
  );
}

export function HistorySection({ item, run }: { item: ItemDetail; run: RunOperation }) {
  const { t, locale, timezone } = useLocale();
  const entries = historyOf(item);
  const titles = titleMap(item);
  return (
    <Section title={t('Histórico')} count={entries.length}>
      {entries.length > 0 && (
        <ol className="history">
          {entries.map((entry) => (
            <li key={entry.id} className="history-entry">
              <span className="history-when">{formatDateTime(entry.at, timezone, locale)}</span>{' '}
              <span className="history-actor">{entry.actor ?? ''}</span>{' '}
              <span className="history-what">{describeEvent(entry, titles, locale)}</span>
              {canRevert(entry) && (
                <>
                  {' '}
                  <button
                    type="button"
                    className="btn btn-small btn-ghost"
                    onClick={() => void run(() => revertEvent(item.id, entry.id), t('Alteração desfeita.'))}
                  >
                    {t('desfazer')}
                  </button>
                </>
              )}
            </li>
          ))}
        </ol>
      )}
    </Section>
  );
}
