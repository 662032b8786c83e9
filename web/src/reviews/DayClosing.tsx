// The day closing workspace: what happened, what changed, a decision for every open item,
// what still needs capturing, and the closing record that completes the day.
import { useCallback, useState } from 'react';
import { Link } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import { moveItem, runItemAction, type Item } from '../items/api';
import { completeItem } from '../items/complete';
import { CollapsibleItemList, ItemList, ItemRow } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { addFocus, addWorklog } from '../today/api';
import { EmptyLine } from '../ui/EmptyLine';
import { MarkdownView } from '../ui/MarkdownView';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { completeReview, reopenReview, saveReview, suggestReview, type Suggestion } from './api';
import { buildClosingRecord, parseClosingRecord, type ClosingFields } from './closing';
import { ClosingRecordForm, isEmptyClosing, pickTexts } from './ClosingRecord';
import {
  CompletedDaily,
  DailyPageBar,
  LinkedRecordsPanel,
  StepNavigator,
  StepPanel,
  useAction,
  usePanels,
} from './parts';
import { effectivePeriod, sectionItems, sectionOf, tomorrowOf, type ReviewRead } from './records';
import { WaitingDialog } from './WaitingDialog';

type Decision = 'tomorrow' | 'waiting' | 'someday' | 'cancel';

/** The decisions an open item of the day offers, by its type. */
export function decisionsFor(type: string): Decision[] {
  const decisions: Decision[] = [];
  if (type !== 'meeting' && type !== 'agenda') decisions.push('tomorrow');
  if (type === 'action' || type === 'waiting') decisions.push('waiting');
  if (type !== 'project' && type !== 'goal') decisions.push('someday');
  decisions.push('cancel');
  return decisions;
}

const DECISION_LABELS: Record<Decision, string> = {
  tomorrow: 'foco amanhã',
  waiting: 'waiting',
  someday: 'someday',
  cancel: 'cancelar',
};

const CHANGED_SHOWN = 8;

export function DayClosingWorkspace({ read, reload }: { read: ReviewRead; reload: () => void }) {
  const { t, locale, timezone } = useLocale();
  const notify = useNotify();
  const today = useToday();
  const { review, sections } = read;
  const completed = review.status === 'completed';
  const period = effectivePeriod(review, timezone);
  const tomorrow = tomorrowOf(review, timezone);
  const items = (key: string) => sectionItems(sections, key);
  const [fields, setFields] = useState<ClosingFields>(() => parseClosingRecord(review.content));
  const [suggestion, setSuggestion] = useState<Suggestion | null>(null);
  const [suggesting, setSuggesting] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [waitingFor, setWaitingFor] = useState<Item | null>(null);
  const [deciding, setDeciding] = useState<string | null>(null);
  const [worklogOpen, setWorklogOpen] = useState(false);
  const [worklog, setWorklog] = useState('');
  const [allChanged, setAllChanged] = useState(false);
  const open = items('open');
  const panels = usePanels({ 1: false, 2: false, 3: open.length > 0, 4: true, 5: true, 0: false });
  const { busy, run } = useAction();
  const complete = useCallback(
    (item: Item) => completeItem(item, { locale, notify, reload }),
    [locale, notify, reload],
  );

  const changed = items('changed').filter((item) => item.id !== review.id);
  const changedNotes = sectionOf(sections, 'changed')?.item_notes ?? {};
  const counts = {
    completed: items('completed').length,
    changed: changed.length,
    open: open.length,
    captures: items('captures').length,
  };
  const record = buildClosingRecord(period, fields, locale);

  const saveDraft = async () => {
    if (!(await run('save', () => saveReview(review.id, record), 'Não foi possível salvar.'))) return;
    notify(t('Rascunho do fechamento salvo.'));
    reload();
  };

  const confirm = async () => {
    if (!(await run('complete', () => completeReview(review.id, record), 'Não foi possível concluir.'))) return;
    setConfirming(false);
    notify(t('Fechamento concluído com o retrato do dia.'));
    reload();
  };

  const reopen = async () => {
    if (!(await run('reopen', () => reopenReview(review.id), 'Não foi possível reabrir.'))) return;
    notify(t('Fechamento reaberto para correção.'));
    reload();
  };

  const recordWork = async () => {
    const text = worklog.trim();
    if (!text) return;
    if (!(await run('worklog', () => addWorklog(text), 'Não foi possível registrar.'))) return;
    setWorklog('');
    setWorklogOpen(false);
    notify(t('Trabalho registrado.'));
    reload();
  };

  const decide = async (item: Item, decision: Decision) => {
    if (decision === 'waiting') {
      setWaitingFor(item);
      return;
    }
    const steps: Record<Exclude<Decision, 'waiting'>, [() => Promise<unknown>, string]> = {
      tomorrow: [() => addFocus(item.id, tomorrow), '{0} marcado para amanhã.'],
      someday: [
        () =>
          moveItem(item.id, {
            to: 'someday',
            follow_up_date: null,
            note: t('Movida para Someday no fechamento do dia.'),
          }),
        '{0} em Someday.',
      ],
      cancel: [() => runItemAction(item.id, 'cancel', t('Cancelada no fechamento do dia.')), '{0} cancelada.'],
    };
    const [action, done] = steps[decision];
    setDeciding(item.id);
    const ok = await run(`decide:${item.id}`, action, 'Não foi possível decidir.');
    setDeciding(null);
    if (!ok) return;
    notify(t(done, item.title));
    reload();
  };

  const suggest = async () => {
    setSuggesting(true);
    try {
      const answer = await suggestReview(review.id, pickTexts(fields));
      setSuggestion(answer.suggestion);
      if (answer.suggestion.source === 'local') notify(t('IA indisponível; rascunho montado com os dados do dia.'));
    } catch (error) {
      notify((error instanceof Error && error.message) || t('Não foi possível sugerir.'), 'error');
    } finally {
      setSuggesting(false);
    }
  };

  const working = busy === 'save' || busy === 'complete';
  const bar = (
    <DailyPageBar path="revisões / fechamento" review={review} reopening={busy !== null} onReopen={() => void reopen()}>
      <button type="button" className="btn btn-small" disabled={working} onClick={() => void saveDraft()}>
        {t('Salvar rascunho')}
      </button>
      <button
        type="button"
        className="btn btn-small btn-primary"
        disabled={working}
        onClick={() => setConfirming(true)}
      >
        {t('Concluir o dia')}
      </button>
    </DailyPageBar>
  );
  const linked = (
    <LinkedRecordsPanel
      review={review}
      hint="Ações, projetos, goals, pessoas e fontes discutidas neste fechamento."
      open={panels.open(0)}
      onToggle={() => panels.toggle(0)}
    />
  );

  if (completed) {
    return (
      <div className="review-workspace day-closing">
        {bar}
        <CompletedDaily
          note="Retrato do dia registrado. Correções posteriores são explícitas: reabra e o histórico guarda a mudança."
          review={review}
        >
          {linked}
        </CompletedDaily>
      </div>
    );
  }

  const shownChanged = allChanged ? changed : changed.slice(0, CHANGED_SHOWN);
  return (
    <div className="review-workspace day-closing">
      {bar}
      <StepNavigator
        title="Passos do fechamento"
        review={review}
        onOpen={panels.show}
        steps={[
          { label: 'aconteceu', count: counts.completed },
          { label: 'mudou', count: counts.changed },
          { label: 'aberto', count: counts.open },
          { label: 'capturar', count: counts.captures },
          { label: 'encerrar' },
        ]}
      />
      <StepPanel
        step={1}
        title="1. O que aconteceu"
        hint="Concluídas, reuniões e trabalho fora do plano. Acrescente o que passou em claro."
        count={counts.completed + items('worklog').length}
        open={panels.open(1)}
        onToggle={() => panels.toggle(1)}
        actions={
          <button type="button" className="btn btn-small btn-ghost" onClick={() => setWorklogOpen(!worklogOpen)}>
            {t('registrar trabalho')}
          </button>
        }
      >
        {worklogOpen && (
          <div className="inline-form">
            <WorklogField value={worklog} onChange={setWorklog} />
            <div className="form-actions">
              <button
                type="button"
                className="btn btn-small btn-primary"
                disabled={!worklog.trim() || busy === 'worklog'}
                onClick={() => void recordWork()}
              >
                {t('registrar')}
              </button>
              <button type="button" className="btn btn-small btn-ghost" onClick={() => setWorklogOpen(false)}>
                {t('fechar')}
              </button>
            </div>
          </div>
        )}
        <CollapsibleItemList
          items={items('completed')}
          today={today}
          emptyLine="Nada concluído registrado até agora."
          initial={10}
          keyPrefix="completed"
        />
        {items('worklog').length > 0 && (
          <>
            <p className="list-caption">{t('registrado fora do plano')}</p>
            <ItemList items={items('worklog')} today={today} emptyLine="" onComplete={complete} keyPrefix="worklog" />
          </>
        )}
      </StepPanel>
      <StepPanel
        step={2}
        title="2. O que mudou"
        hint="Itens iniciados, delegados, bloqueados ou que perderam relevância."
        count={counts.changed}
        open={panels.open(2)}
        onToggle={() => panels.toggle(2)}
      >
        {changed.length === 0 ? (
          <EmptyLine line={t('Nenhuma mudança registrada além do plano do dia.')} />
        ) : (
          <div className="item-list">
            {shownChanged.map((item) => (
              <ItemRow
                key={item.id}
                item={item}
                today={today}
                note={changedNotes[item.id]}
                rowKey={`changed:${item.id}`}
              />
            ))}
            {!allChanged && changed.length > CHANGED_SHOWN && (
              <button type="button" className="btn btn-small btn-ghost show-others" onClick={() => setAllChanged(true)}>
                {t('ver as outras')} {changed.length - CHANGED_SHOWN}
              </button>
            )}
          </div>
        )}
      </StepPanel>
      <StepPanel
        step={3}
        title="3. O que ficou aberto"
        hint="Sem ação, o item continua disponível em Next. Decida o que merece atenção, vira espera, vai para Someday ou sai."
        count={counts.open}
        open={panels.open(3)}
        onToggle={() => panels.toggle(3)}
      >
        {open.length === 0 ? (
          <EmptyLine line={t('Nada ficou aberto nos focos do dia.')} />
        ) : (
          <div className="item-list">
            {open.map((item) => (
              <ItemRow
                key={item.id}
                item={item}
                today={today}
                onComplete={complete}
                rowKey={`open:${item.id}`}
                actions={decisionsFor(item.type).map((decision) => (
                  <button
                    key={decision}
                    type="button"
                    className="btn btn-small btn-ghost decision"
                    disabled={deciding === item.id}
                    onClick={() => void decide(item, decision)}
                  >
                    {t(DECISION_LABELS[decision])}
                  </button>
                ))}
              />
            ))}
          </div>
        )}
      </StepPanel>
      <StepPanel
        step={4}
        title="4. O que falta capturar"
        hint="Capturas pendentes na Inbox e o que já está marcado para amanhã. O processamento pode ficar para a próxima janela."
        count={counts.captures}
        open={panels.open(4)}
        onToggle={() => panels.toggle(4)}
        actions={
          <Link className="btn btn-small btn-ghost" to="/inbox">
            {t('processar na Inbox')}
          </Link>
        }
      >
        <CollapsibleItemList
          items={items('captures')}
          today={today}
          emptyLine="Inbox sem capturas pendentes."
          initial={5}
          keyPrefix="captures"
        />
        {items('tomorrow').length > 0 ? (
          <>
            <p className="list-caption">{t('já marcado para amanhã')}</p>
            <ItemList items={items('tomorrow')} today={today} emptyLine="" keyPrefix="tomorrow" />
          </>
        ) : (
          <EmptyLine line={t('Nenhum follow-up marcado para amanhã.')} />
        )}
      </StepPanel>
      <StepPanel
        step={5}
        title="5. Encerramento"
        hint="O registro do dia, curto. A sugestão parte dos fatos; você decide o que vira registro."
        open={panels.open(5)}
        onToggle={() => panels.toggle(5)}
      >
        <ClosingRecordForm
          review={review}
          period={period}
          fields={fields}
          onChange={setFields}
          suggestion={suggestion}
          suggesting={suggesting}
          onSuggest={() => void suggest()}
          onAdopt={() => {
            if (!suggestion) return;
            setFields({ ...fields, ...pickTexts(suggestion) });
            setSuggestion(null);
            notify(t('Sugestão adotada como rascunho; revise antes de concluir.'));
          }}
          onDiscard={() => setSuggestion(null)}
        />
      </StepPanel>
      {linked}
      {waitingFor && (
        <WaitingDialog
          key={waitingFor.id}
          item={waitingFor}
          today={today}
          tomorrow={tomorrow}
          onClose={() => setWaitingFor(null)}
          onDone={() => {
            setWaitingFor(null);
            reload();
          }}
        />
      )}
      {confirming && (
        <ModalDialog title="Concluir o fechamento" onClose={() => setConfirming(false)}>
          <p className="muted">
            {t(
              'Última revisão antes do ok. Depois de concluir, o retrato do dia fica guardado e correções reabrem a revisão com histórico.',
            )}
          </p>
          <p className="closing-counts">
            {counts.completed} {t('concluídas ·')} {counts.changed} {t('mudanças ·')} {counts.open} {t('abertas ·')}{' '}
            {counts.captures} {t('capturas')}
          </p>
          <MarkdownView text={record} />
          {isEmptyClosing(fields) && (
            <p className="muted">{t('O registro está vazio; volte se quiser escrever ou usar a sugestão.')}</p>
          )}
          <div className="form-actions">
            <ModalCommand onClick={() => setConfirming(false)}>{t('voltar')}</ModalCommand>
            <ModalCommand primary disabled={busy === 'complete'} onClick={() => void confirm()}>
              {busy === 'complete' ? t('concluindo…') : t('ok, concluir o dia')}
            </ModalCommand>
          </div>
        </ModalDialog>
      )}
    </div>
  );
}

function WorklogField({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const { t } = useLocale();
  return (
    <label className="field field-wide">
      <span className="field-label">{t('Trabalho fora do plano')}</span>
      <textarea
        className="input textarea"
        rows={3}
        autoFocus
        value={value}
        placeholder={t('O que foi feito e não estava no foco?')}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}
