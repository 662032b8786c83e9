// The quiet "> nothing here" line shared by every list and page.
export function EmptyLine({ line }: { line: string }) {
  return (
    <p className="empty">
      <span className="empty-mark" aria-hidden="true">
        &gt;
      </span>{' '}
      {line}
    </p>
  );
}
