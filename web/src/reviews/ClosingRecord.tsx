// Step 5 of the day closing: the four texts, the two checks and the suggestion.
import { useLocale } from '../i18n/LocaleContext';
import { Chip } from '../ui/Chip';
import { TextArea } from '../ui/fields';
import { MarkdownView } from '../ui/MarkdownView';
import type { Suggestion } from './api';
import { buildClosingRecord, type ClosingFields, type ClosingText } from './closing';
import type { Review } from './records';

const TEXTS: [ClosingText, string, number, string][] = [
  ['avancou', 'O que avançou', 4, '- Resultado entregue…\n- Decisão tomada…'],
  ['decisao', 'Issue ou decisão', 3, '- Obstáculo ou mudança de direção…'],
  ['pendentes', 'Pendentes', 4, '- O que segue aberto e o próximo passo…'],
  ['amanha', 'Amanhã', 3, '- Foco ou follow-up já marcado…'],
];

export function isEmptyClosing(fields: ClosingFields): boolean {
  return TEXTS.every(([key]) => !fields[key].trim()) && !fields.fontesOk && !fields.capturaOk;
}

export function ClosingRecordForm({
  review,
  period,
  fields,
  onChange,
  suggestion,
  suggesting,
  onSuggest,
  onAdopt,
  onDiscard,
}: {
  review: Review;
  period: string;
  fields: ClosingFields;
  onChange: (fields: ClosingFields) => void;
  suggestion: Suggestion | null;
  suggesting: boolean;
  onSuggest: () => void;
  onAdopt: () => void;
  onDiscard: () => void;
}) {
  const { t, locale } = useLocale();
  const imported = review.source_kind === 'import' || Boolean(review.source_ref);
  const ai = suggestion?.source === 'ai';
  return (
    <div className="closing-record">
      {imported && (
        <p className="muted">
          {t('Campos pré-preenchidos com o daily importado do quillmark')}
          {review.source_ref ? ` (${review.source_ref})` : ''}
          {t(
            '. Ele foi escrito antes das últimas conclusões do dia; use "sugerir com IA" para um rascunho com os dados de agora.',
          )}
        </p>
      )}
      <div className="form-actions">
        <button type="button" className="btn btn-small" disabled={suggesting} onClick={onSuggest}>
          {suggesting ? t('sugerindo…') : suggestion ? t('sugerir de novo') : t('sugerir com IA')}
        </button>
      </div>
      {suggestion && (
        <div className="suggestion">
          <h3 className="suggestion-title">
            {ai ? t('Sugestão · {0}', suggestion.model ?? '') : t('Sugestão · rascunho local')}{' '}
            <Chip tone={ai ? 'accent' : 'dim'}>{ai ? t('não salva até você adotar') : t('IA indisponível agora')}</Chip>
          </h3>
          {suggestion.note && <p className="muted">{suggestion.note}</p>}
          <MarkdownView
            className="suggestion-preview"
            text={buildClosingRecord(period, { ...fields, ...pickTexts(suggestion) }, locale)}
          />
          <div className="form-actions">
            <button type="button" className="btn btn-small btn-primary" onClick={onAdopt}>
              {t('usar como rascunho')}
            </button>
            <button type="button" className="btn btn-small btn-ghost" onClick={onDiscard}>
              {t('descartar')}
            </button>
          </div>
        </div>
      )}
      {TEXTS.map(([key, label, rows, placeholder]) => (
        <TextArea
          key={key}
          label={label}
          rows={rows}
          placeholder={placeholder}
          value={fields[key]}
          onChange={(value) => onChange({ ...fields, [key]: value })}
        />
      ))}
      <label className="check">
        <input
          type="checkbox"
          checked={fields.fontesOk}
          onChange={(event) => onChange({ ...fields, fontesOk: event.target.checked })}
        />{' '}
        {t('Atualizei as fontes oficiais com conclusões, próximas ações e follow-ups.')}
      </label>
      <label className="check">
        <input
          type="checkbox"
          checked={fields.capturaOk}
          onChange={(event) => onChange({ ...fields, capturaOk: event.target.checked })}
        />{' '}
        {t('Capturei pendências no inbox.')}
      </label>
      {isEmptyClosing(fields) && (
        <p className="muted">{t('O registro está vazio; escreva ou use a sugestão com IA antes de concluir.')}</p>
      )}
    </div>
  );
}

export function pickTexts(source: Partial<Record<ClosingText, unknown>>): Record<ClosingText, string> {
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    avancou: text(source.avancou),
    decisao: text(source.decisao),
    pendentes: text(source.pendentes),
    amanha: text(source.amanha),
  };
}
