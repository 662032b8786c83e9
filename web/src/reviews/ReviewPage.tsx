import { lazy, Suspense, useCallback } from 'react';
import { useParams } from 'react-router-dom';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { getReview } from './api';

// Each workspace loads with the first review of its kind that is opened.
const DayOpeningWorkspace = lazy(() => import('./DayOpening').then((m) => ({ default: m.DayOpeningWorkspace })));
const DayClosingWorkspace = lazy(() => import('./DayClosing').then((m) => ({ default: m.DayClosingWorkspace })));
const GenericWorkspace = lazy(() => import('./GenericWorkspace').then((m) => ({ default: m.GenericWorkspace })));

export function ReviewPage() {
  const { id = '' } = useParams();
  const { t } = useLocale();
  const read = useResource(() => getReview(id), [id]);
  const { reload } = read;
  const again = useCallback(() => reload(), [reload]);

  // Data of a previous review never feeds the workspace of this one.
  const data = read.data && read.data.review?.id === id ? read.data : null;
  if (!data) {
    if (read.loading) return <LoadingSkeleton detail />;
    return (
      <p className="error-note" role="alert">
        {read.error || t('Revisão não encontrada.')}
      </p>
    );
  }
  const subtype = data.review.subtype;
  const fallback = <LoadingSkeleton detail />;
  return (
    <Suspense fallback={fallback}>
      {subtype === 'daily_close' ? (
        <DayClosingWorkspace key={id} read={data} reload={again} />
      ) : subtype === 'daily_open' ? (
        <DayOpeningWorkspace key={id} read={data} reload={again} />
      ) : (
        <GenericWorkspace key={id} read={data} reload={again} />
      )}
    </Suspense>
  );
}
