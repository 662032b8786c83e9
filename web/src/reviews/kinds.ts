// Review kinds, their labels and steps, and how a review's title and links are shown.
import { translate } from '../i18n/translate';

export interface ReviewKindInfo {
  kind: string;
  button: string;
  label: string;
  steps: string[];
}

// Order of the start buttons on the list page.
export const REVIEW_KINDS: ReviewKindInfo[] = [
  {
    kind: 'daily_open',
    button: 'Abrir o dia',
    label: 'Abertura do dia',
    steps: ['Focos do dia', 'Prazos e follow-ups', 'Reuniões', 'Pendências'],
  },
  {
    kind: 'daily_close',
    button: 'Fechar o dia',
    label: 'Fechamento do dia',
    steps: ['O que aconteceu', 'O que mudou', 'O que ficou aberto', 'O que falta capturar', 'Encerramento'],
  },
  {
    kind: 'weekly',
    button: 'Weekly',
    label: 'Weekly',
    steps: [
      'Inbox e capturas',
      'Projetos sem next',
      'Ações bloqueadas ou paradas',
      'Waiting incompleto',
      'Reuniões sem encaminhamento',
      'Pautas por pessoa',
      'Someday',
      'Prioridades da próxima semana',
    ],
  },
  {
    kind: 'monthly',
    button: 'Monthly',
    label: 'Monthly',
    steps: [
      'Avanço dos goals',
      'Projetos que consumiram atenção',
      'Obstáculos repetidos',
      'Continuar, pausar, encerrar ou delegar',
      'Prioridades do próximo mês',
    ],
  },
];

export function kindInfo(subtype: string | null | undefined): ReviewKindInfo | undefined {
  return REVIEW_KINDS.find((entry) => entry.kind === subtype);
}

/** The kind label in the reader's language, or the raw subtype when it is not a known kind. */
export function kindLabel(subtype: string | null | undefined, locale: string): string {
  const info = kindInfo(subtype);
  return info ? translate(info.label, locale) : (subtype ?? '');
}

const SEPARATOR = ' — ';

/**
 * A default title ("<kind label> — <period>", stored in either language) follows the
 * reader's language; a title the user gave is shown as stored.
 */
export function displayTitle(
  review: { title?: string | null; subtype?: string | null; period?: string | null },
  locale: string,
): string {
  const title = review.title ?? '';
  const info = kindInfo(review.subtype);
  if (!info || !review.period) return title;
  const defaults = [info.label, translate(info.label, 'en')].map((label) => `${label}${SEPARATOR}${review.period}`);
  if (!defaults.includes(title)) return title;
  return `${translate(info.label, locale)}${SEPARATOR}${review.period}`;
}

export interface Relation {
  id: string;
  kind: string;
  from_id: string;
  to_id: string;
  from_title?: string | null;
  to_title?: string | null;
}

export interface LinkedRecord {
  relationId: string;
  kind: string;
  id: string;
  title: string | null;
}

/** The records a review discussed: related-to and originated-from links, seen from the review. */
export function linkedRecords(reviewId: string, relations: Relation[] | null | undefined): LinkedRecord[] {
  return (relations ?? [])
    .filter((relation) => relation.kind === 'related_to' || relation.kind === 'originated_from')
    .map((relation) => {
      const fromOther = relation.from_id !== reviewId;
      return {
        relationId: relation.id,
        kind: relation.kind,
        id: fromOther ? relation.from_id : relation.to_id,
        title: (fromOther ? relation.from_title : relation.to_title) || null,
      };
    });
}

export type StatusTone = 'dim' | 'accent' | 'default';

export function listStatusTone(status: string | null | undefined): StatusTone {
  if (status === 'completed') return 'dim';
  return status === 'active' ? 'accent' : 'default';
}
